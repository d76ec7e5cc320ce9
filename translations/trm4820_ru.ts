<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>App</name>
    <message>
        <source>TRM4820 调试软件</source>
        <translation>Отладка TRM4820</translation>
    </message>
</context>
<context>
    <name>Commission</name>
    <message>
        <source>CH%1 需要的偏移 %2 超出模块的范围(-12.8~12.7), 未写入</source>
        <translation>CH%1: нужное смещение %2 вне диапазона модуля (-12.8~12.7); не записано</translation>
    </message>
    <message>
        <source>CH%1 没有有效的读数(传感器错误?), 未写入</source>
        <translation>CH%1: нет верных показаний (ошибка датчика?); не записано</translation>
    </message>
    <message>
        <source>校准中止: CH%1 的偏移值没有写入成功</source>
        <translation>Калибровка прервана: смещение CH%1 не записано</translation>
    </message>
    <message>
        <source>校准中止: 无法读取模块的偏移值或温度</source>
        <translation>Калибровка прервана: не удалось прочитать смещения или температуры модуля</translation>
    </message>
    <message>
        <source>校准(℃)</source>
        <translation>Калибровка (℃)</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>参考温度</source>
        <translation>Эталон</translation>
    </message>
    <message>
        <source>校准前平均</source>
        <translation>Среднее до</translation>
    </message>
    <message>
        <source>新偏移</source>
        <translation>Новое смещение</translation>
    </message>
    <message>
        <source>校准后平均</source>
        <translation>Среднее после</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Итог</translation>
    </message>
    <message>
        <source>参考温度(℃), 例如 23.5; 空为不校准</source>
        <translation>Эталонная температура (℃), напр. 23.5; пусто — без калибровки</translation>
    </message>
    <message>
        <source>校准 CH%1 参考温度</source>
        <translation>Эталонная температура CH%1 для калибровки</translation>
    </message>
    <message>
        <source>每次读数次数</source>
        <translation>Показаний за раз</translation>
    </message>
    <message>
        <source>校准前后各读温度这么多次, 取平均; 两次之间约0.5秒</source>
        <translation>Столько раз читается температура до и после калибровки, берётся среднее; интервал около 0.5 с</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Калибровать</translation>
    </message>
    <message>
        <source>偏移值 = 原偏移 + (参考温度 - 平均读数), 写入后再读数校验</source>
        <translation>Смещение = прежнее смещение + (эталон - среднее показание); после записи проверяется чтением</translation>
    </message>
    <message>
        <source>CH%1 的参考温度&quot;%2&quot;不是有效的数(例如 23.5), 未开始校准</source>
        <translation>Эталон CH%1 &quot;%2&quot; — не число (напр. 23.5); калибровка не начата</translation>
    </message>
    <message>
        <source>请先填写要校准的通道的参考温度</source>
        <translation>Сначала введите эталонную температуру калибруемых каналов</translation>
    </message>
    <message>
        <source>正在校准 %1 个通道…</source>
        <translation>Калибровка каналов: %1…</translation>
    </message>
    <message>
        <source>原偏移 %1</source>
        <translation>Прежнее смещение %1</translation>
    </message>
    <message>
        <source>校准后读数与参考温度相符</source>
        <translation>Показание после калибровки совпадает с эталоном</translation>
    </message>
    <message>
        <source>校准后读数与参考温度不符</source>
        <translation>Показание после калибровки не совпадает с эталоном</translation>
    </message>
    <message>
        <source>✗ %1</source>
        <translation>✗ %1</translation>
    </message>
    <message>
        <source>校准完成, 每个通道都已校验</source>
        <translation>Калибровка завершена, все каналы проверены</translation>
    </message>
    <message>
        <source>校准完成, 有通道未通过</source>
        <translation>Калибровка завершена, есть непрошедшие каналы</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Пакетная настройка</translation>
    </message>
    <message>
        <source>从模块读取</source>
        <translation>Читать модуль</translation>
    </message>
    <message>
        <source>读取主窗口地址框所指站的全部设置和硬件ID</source>
        <translation>Прочитать все настройки и аппаратный ID станции из поля адреса главного окна</translation>
    </message>
    <message>
        <source>打开配置…</source>
        <translation>Открыть профиль…</translation>
    </message>
    <message>
        <source>保存配置…</source>
        <translation>Сохранить профиль…</translation>
    </message>
    <message>
        <source>把读到的设置保存为配置文件</source>
        <translation>Сохранить прочитанные настройки как профиль</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>重新读取模块, 写入与配置不同的设置, 每项写后读回校验</source>
        <translation>Перечитать модуль, записать отличающиеся от профиля настройки, проверить каждую чтением</translation>
    </message>
    <message>
        <source>重启并跟随新参数</source>
        <translation>Перезапуск с новыми параметрами</translation>
    </message>
    <message>
        <source>写入了波特率、校验、停止位或站地址时, 重启模块并按新参数重新打开串口</source>
        <translation>Если записаны скорость, чётность, стоп-биты или адрес, перезапустить модуль и открыть порт с новыми параметрами</translation>
    </message>
    <message>
        <source>%1 已打开</source>
        <translation>%1 открыт</translation>
    </message>
    <message>
        <source>配置文件 (*.json);;所有文件 (*)</source>
        <translation>Профили (*.json);;Все файлы (*)</translation>
    </message>
    <message>
        <source>不是可以读取的普通文件, 或文件过大</source>
        <translation>не обычный читаемый файл или слишком велик</translation>
    </message>
    <message>
        <source>不是 JSON 文件</source>
        <translation>не файл JSON</translation>
    </message>
    <message>
        <source>不是本软件的配置文件</source>
        <translation>не профиль этой программы</translation>
    </message>
    <message>
        <source>配置文件的版本本软件不能读取</source>
        <translation>эта версия профиля не читается</translation>
    </message>
    <message>
        <source>型号不是 TRM4820R、TRM4820P 或 TRM4820K</source>
        <translation>модель не TRM4820R, TRM4820P или TRM4820K</translation>
    </message>
    <message>
        <source>%1 必须列出八个通道</source>
        <translation>%1 должен перечислять восемь каналов</translation>
    </message>
    <message>
        <source>%1 的传感器类型不属于该型号, 或名称与代码不符</source>
        <translation>%1: тип датчика не этой модели или имя не совпадает с кодом</translation>
    </message>
    <message>
        <source>%1 的值模块无法保存</source>
        <translation>%1: модуль не может хранить это значение</translation>
    </message>
    <message>
        <source>未知的设置 %1</source>
        <translation>неизвестная настройка %1</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Сохранить профиль</translation>
    </message>
    <message>
        <source>无法保存配置 %1</source>
        <translation>Не удалось сохранить профиль %1</translation>
    </message>
    <message>
        <source>配置已保存到 %1</source>
        <translation>Профиль сохранён в %1</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>Открыть профиль</translation>
    </message>
    <message>
        <source>无法打开配置 %1: %2</source>
        <translation>Не удалось открыть профиль %1: %2</translation>
    </message>
    <message>
        <source>配置: %1</source>
        <translation>Профиль: %1</translation>
    </message>
    <message>
        <source>配置: %1  (%2)</source>
        <translation>Профиль: %1  (%2)</translation>
    </message>
    <message>
        <source>已打开配置 %1</source>
        <translation>Открыт профиль %1</translation>
    </message>
    <message>
        <source>%1=%2</source>
        <translation>%1=%2</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>успешно</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>прервано</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>сбой</translation>
    </message>
    <message>
        <source>%1  %2  硬件ID %3  %4 站 %5  %6  %7</source>
        <translation>%1  %2  аппаратный ID %3  %4 станция %5  %6  %7</translation>
    </message>
    <message>
        <source>应用配置</source>
        <translation>Применение профиля</translation>
    </message>
    <message>
        <source>配置 %1; 写入: %2</source>
        <translation>Профиль %1; записано: %2</translation>
    </message>
    <message>
        <source>无</source>
        <translation>ничего</translation>
    </message>
    <message>
        <source>; 未采用: %1</source>
        <translation>; не принято: %1</translation>
    </message>
    <message>
        <source>CH%1 参考 %2: 未校准</source>
        <translation>CH%1 эталон %2: не откалиброван</translation>
    </message>
    <message>
        <source>CH%1 参考 %2: 偏移 %3 -&gt; %4, 已校验</source>
        <translation>CH%1 эталон %2: смещение %3 -&gt; %4, проверено</translation>
    </message>
    <message>
        <source>CH%1 参考 %2: 偏移 %3 -&gt; %4, 未通过校验</source>
        <translation>CH%1 эталон %2: смещение %3 -&gt; %4, проверка не пройдена</translation>
    </message>
    <message>
        <source>CH%1 参考 %2</source>
        <translation>CH%1 эталон %2</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>记录 (硬件ID %1)</source>
        <translation>Журнал (аппаратный ID %1)</translation>
    </message>
    <message>
        <source>无法读取记录文件 %1</source>
        <translation>Не удалось прочитать журнал %1</translation>
    </message>
    <message>
        <source>%1 行不是完整的记录(写入时中断), 已略过</source>
        <translation>Строк без полной записи (прервана при записи): %1; пропущены</translation>
    </message>
    <message>
        <source>记录文件 %1 末尾有一行不完整 (写入时中断), 已删除: %2</source>
        <translation>Журнал %1 кончался неполной строкой (запись прервана); удалено: %2</translation>
    </message>
    <message>
        <source>模块已更改, 但无法保存记录: 没有可用的用户数据文件夹 (HOME 或 XDG_DATA_HOME)</source>
        <translation>Модуль изменён, но журнал не сохранить: нет папки данных пользователя (HOME или XDG_DATA_HOME)</translation>
    </message>
    <message>
        <source>模块已更改, 但无法写入记录 %1</source>
        <translation>Модуль изменён, но журнал %1 не записать</translation>
    </message>
    <message>
        <source>%1, 站 %2</source>
        <translation>%1, станция %2</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>重启并跟随: 模块(硬件ID %1)在 %2 应答</source>
        <translation>Перезапуск: модуль (аппаратный ID %1) отвечает на %2</translation>
    </message>
    <message>
        <source>重启并跟随失败: 模块拒绝重启</source>
        <translation>Перезапуск не удался: модуль отказал</translation>
    </message>
    <message>
        <source>重启并跟随失败: 无法按 %1 重新打开串口</source>
        <translation>Перезапуск не удался: порт не открывается на %1</translation>
    </message>
    <message>
        <source>重启并跟随失败: 重启后在 %1 没有应答</source>
        <translation>Перезапуск не удался: после перезапуска нет ответа на %1</translation>
    </message>
    <message>
        <source>重启并跟随失败: 在 %1 应答的是另一个模块</source>
        <translation>Перезапуск не удался: на %1 отвечает другой модуль</translation>
    </message>
    <message>
        <source>重启并跟随失败</source>
        <translation>Перезапуск не удался</translation>
    </message>
    <message>
        <source>正在读取站 %1 的设置…</source>
        <translation>Чтение настроек станции %1…</translation>
    </message>
    <message>
        <source>读取失败: %1</source>
        <translation>Чтение не удалось: %1</translation>
    </message>
    <message>
        <source>读取失败: %1, 未写入任何设置</source>
        <translation>Чтение не удалось: %1; ничего не записано</translation>
    </message>
    <message>
        <source>窗口已关闭, 未写入任何设置</source>
        <translation>Окно закрыто; ничего не записано</translation>
    </message>
    <message>
        <source>已读取站 %1 的设置</source>
        <translation>Настройки станции %1 прочитаны</translation>
    </message>
    <message>
        <source>主窗口无法重新打开串口</source>
        <translation>главное окно не может заново открыть порт</translation>
    </message>
    <message>
        <source>正在重启模块并按 %1 重新连接…</source>
        <translation>Перезапуск модуля и подключение на %1…</translation>
    </message>
    <message>
        <source>等待写入</source>
        <translation>ждёт записи</translation>
    </message>
    <message>
        <source>模块与配置一致</source>
        <translation>Модуль соответствует профилю</translation>
    </message>
    <message>
        <source>正在写入 %1 项设置…</source>
        <translation>Запись настроек: %1…</translation>
    </message>
    <message>
        <source>已写入并读回</source>
        <translation>записано и проверено</translation>
    </message>
    <message>
        <source>%1/%2, %3 失败</source>
        <translation>%1/%2, сбоев %3</translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>未写入任何设置: 配置中有本软件不写入的值 (%1)</source>
        <translation>Ничего не записано: в профиле есть значения, которые программа не записывает (%1)</translation>
    </message>
    <message>
        <source>未写入任何设置: 模块重启后只能在本软件无法打开的线路上应答 (%1)</source>
        <translation>Ничего не записано: после перезапуска модуль ответит только на линии, которую программа не откроет (%1)</translation>
    </message>
    <message>
        <source>未写入: 之前的写入没有应答或已中止</source>
        <translation>не записано: предыдущая запись без ответа или прервана</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项, %3 项失败, 其余未写入: 上一项没有应答或串口已断开</source>
        <translation>Записано %1/%2, сбоев %3, остальное не записано: нет ответа или порт потерян</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项, 其余未写入: 上一项没有应答或串口已断开</source>
        <translation>Записано %1/%2, остальное не записано: нет ответа или порт потерян</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项, %3 项失败</source>
        <translation>Записано %1/%2, сбоев %3</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项</source>
        <translation>Записано %1/%2</translation>
    </message>
    <message>
        <source>%1, 窗口关闭时中止</source>
        <translation>%1, прервано закрытием окна</translation>
    </message>
    <message>
        <source>模块与配置一致, 无需写入</source>
        <translation>Модуль соответствует профилю; записывать нечего</translation>
    </message>
    <message>
        <source>%1; 新的线路设置(波特率、校验、停止位、站地址)在模块重启后才生效</source>
        <translation>%1; новые параметры линии (скорость, чётность, стоп-биты, адрес) вступят в силу после перезапуска модуля</translation>
    </message>
    <message>
        <source>%1; 无法跟随新的线路设置: 本软件无法打开模块的新线路</source>
        <translation>%1; не перейти на новые параметры: программа не откроет новую линию модуля</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>代码 %1</source>
        <translation>код %1</translation>
    </message>
    <message>
        <source>第 %1 行</source>
        <translation>строка %1</translation>
    </message>
    <message>
        <source>已写入, 但读回失败: %1</source>
        <translation>записано, но проверка чтением не удалась: %1</translation>
    </message>
    <message>
        <source>已写入, 但读回失败</source>
        <translation>записано, но проверка чтением не удалась</translation>
    </message>
    <message>
        <source>没有应答, 不知是否已写入: %1</source>
        <translation>нет ответа; неизвестно, записано ли: %1</translation>
    </message>
    <message>
        <source>没有应答, 不知是否已写入</source>
        <translation>нет ответа; неизвестно, записано ли</translation>
    </message>
    <message>
        <source>模块拒绝写入: %1</source>
        <translation>модуль отказал в записи: %1</translation>
    </message>
    <message>
        <source>模块保留了另一个值: 读回 %1</source>
        <translation>модуль сохранил другое значение: прочитано %1</translation>
    </message>
    <message>
        <source>模块拒绝写入</source>
        <translation>модуль отказал в записи</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Настройка</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Модуль</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Профиль</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Причина</translation>
    </message>
    <message>
        <source>%1  (模块重启后生效)</source>
        <translation>%1  (после перезапуска модуля)</translation>
    </message>
    <message>
        <source>模块的值与配置不同, 应用时写入</source>
        <translation>Значение модуля отличается от профиля; запишется при применении</translation>
    </message>
    <message>
        <source>模块: 未读取</source>
        <translation>Модуль: не прочитан</translation>
    </message>
    <message>
        <source>配置: 未打开</source>
        <translation>Профиль: не открыт</translation>
    </message>
    <message>
        <source>将改变模块的通信参数: %1。继续?</source>
        <translation>Будут изменены параметры связи модуля: %1. Продолжить?</translation>
    </message>
    <message>
        <source>将改变模块的通信参数: %1 (模块重启后生效)。继续?</source>
        <translation>Будут изменены параметры связи модуля: %1 (вступят в силу после перезапуска модуля). Продолжить?</translation>
    </message>
    <message>
        <source>通信参数未改变, 未写入任何设置</source>
        <translation>Параметры связи не изменены, ничего не записано</translation>
    </message>
    <message>
        <source>模块: 硬件ID %1, %2 %3</source>
        <translation>Модуль: аппаратный ID %1, %2 %3</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>与配置相同</source>
        <translation>Совпадает с профилем</translation>
    </message>
    <message>
        <source>%1 项不同</source>
        <translation>Различий: %1</translation>
    </message>
    <message>
        <source>记录文件 %1 不是本软件的记录, 未更改模块: 请将该文件移到别处</source>
        <translation>файл журнала %1 не является журналом этой программы; модуль не изменён: переместите этот файл в другое место</translation>
    </message>
</context>
<context>
    <name>Detect</name>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Проверка: COM-%1, скорость = %2</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Принято: </translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>есть связь</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>тайм-аут</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Проверено: COM-%1, скорость = %2, %3</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Поиск завершён!</translation>
    </message>
</context>
<context>
    <name>Lists</name>
    <message>
        <source>PT100三线</source>
        <translation>PT100 3-пров.</translation>
    </message>
    <message>
        <source>PT1000三线</source>
        <translation>PT1000 3-пров.</translation>
    </message>
    <message>
        <source>PT100两线</source>
        <translation>PT100 2-пров.</translation>
    </message>
    <message>
        <source>PT1000两线</source>
        <translation>PT1000 2-пров.</translation>
    </message>
    <message>
        <source>K型热电偶</source>
        <translation>Термопара K</translation>
    </message>
    <message>
        <source>J型热电偶</source>
        <translation>Термопара J</translation>
    </message>
    <message>
        <source>R型热电偶</source>
        <translation>Термопара R</translation>
    </message>
    <message>
        <source>S型热电偶</source>
        <translation>Термопара S</translation>
    </message>
    <message>
        <source>T型热电偶</source>
        <translation>Термопара T</translation>
    </message>
    <message>
        <source>E型热电偶</source>
        <translation>Термопара E</translation>
    </message>
    <message>
        <source>B型热电偶</source>
        <translation>Термопара B</translation>
    </message>
    <message>
        <source>N型热电偶</source>
        <translation>Термопара N</translation>
    </message>
    <message>
        <source>NONE</source>
        <translation>НЕТ</translation>
    </message>
    <message>
        <source>ODD</source>
        <translation>НЕЧЁТ</translation>
    </message>
    <message>
        <source>EVEN</source>
        <translation>ЧЁТ</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>使能</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Нечёт</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Чёт</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>%1 CH%2</source>
        <translation>%1 CH%2</translation>
    </message>
    <message>
        <source>请先选择型号</source>
        <translation>Сначала выберите модель</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Сброс выполнен</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
自动查找功能只能接一个设备<byte value="xd"/>
8种热电偶类型可选择，<byte value="xd"/>
正负温测量，温度精确到一位小数点<byte value="xd"/>
</source>
        <translation>Скорость 43000 не поддерживается<byte value="xd"/>
Автопоиск работает с одним устройством на линии<byte value="xd"/>
На выбор 8 типов термопар,<byte value="xd"/>
измерение выше и ниже нуля, с точностью до десятых<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先输入正确的数据值<byte value="xd"/>
</source>
        <translation>Сначала введите верное значение<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>Последовательные порты не найдены!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Внимание</translation>
    </message>
    <message>
        <source>连接面板没有这样的线路设置</source>
        <translation>На панели связи нет таких параметров линии</translation>
    </message>
    <message>
        <source>%1 不在串口列表中</source>
        <translation>%1 нет в списке портов</translation>
    </message>
    <message>
        <source>波特率 %1 不在列表中</source>
        <translation>Скорости %1 нет в списке</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Сначала выберите<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先选择通道</source>
        <translation>Сначала выберите канал</translation>
    </message>
    <message>
        <source>请先选择类型<byte value="xd"/>
</source>
        <translation>Сначала выберите тип<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设置文件 [%1] %2=%3 不是16位数, 使用默认值 %4</source>
        <translation>Файл настроек [%1] %2=%3 — не 16-битное число; взято значение по умолчанию %4</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Диапазон (-12.8~12.7)</translation>
    </message>
    <message>
        <source>TRM4820 调试软件</source>
        <translation>Отладка TRM4820</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 не поддерживается</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 не поддерживается</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Автопоиск</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Сначала закройте порт</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,广播用0</source>
        <translation>Адрес станции настраиваемого устройства; 0 — всем</translation>
    </message>
    <message>
        <source>型号选择</source>
        <translation>Модель</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Выбор</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Сброс линии</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>В течение 2 с после включения модуля сбрасывает скорость, чётность, стоп-биты и адрес на 9600, 8 N 1 1</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Перезапуск</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Температура (℃)</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Чтение CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Чтение CH2</translation>
    </message>
    <message>
        <source>读取CH3</source>
        <translation>Чтение CH3</translation>
    </message>
    <message>
        <source>读取CH4</source>
        <translation>Чтение CH4</translation>
    </message>
    <message>
        <source>读取CH5</source>
        <translation>Чтение CH5</translation>
    </message>
    <message>
        <source>读取CH6</source>
        <translation>Чтение CH6</translation>
    </message>
    <message>
        <source>读取CH7</source>
        <translation>Чтение CH7</translation>
    </message>
    <message>
        <source>读取CH8</source>
        <translation>Чтение CH8</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Читать все</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Смещения</translation>
    </message>
    <message>
        <source>(-12.8-12.7)</source>
        <translation>(-12.8-12.7)</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сброс</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Чтение</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>Записать все</translation>
    </message>
    <message>
        <source>传感器类型设置</source>
        <translation>Тип датчика</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Адрес станции</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Чётность</translation>
    </message>
    <message>
        <source>可设置为物理量或AD值显示</source>
        <translation>Показ: физ. величина или код АЦП</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Стоп-биты</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>ПК не поддерживает 1.5; проверяйте с 2.0 стоп-битами</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Случайный аппаратный номер</translation>
    </message>
    <message>
        <source>通道选择</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>蓝色项都需要先选定通道</source>
        <translation>Для синих пунктов сначала выберите канал</translation>
    </message>
    <message>
        <source>通道使能</source>
        <translation>Вкл. канала</translation>
    </message>
    <message>
        <source>set all CH</source>
        <translation>все CH</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Темп. модуля</translation>
    </message>
    <message>
        <source>只有K型有冷端温度</source>
        <translation>Температура холодного спая есть только у модели K</translation>
    </message>
    <message>
        <source>背光</source>
        <translation>Подсветка</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Тренд</translation>
    </message>
    <message>
        <source>温度趋势图、报警、统计和CSV记录</source>
        <translation>Тренд температур, сигнализация, статистика и запись CSV</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Настройка</translation>
    </message>
    <message>
        <source>从配置文件批量配置模块：比较、写入并校验、校准、记录</source>
        <translation>Настройка модулей по профилю: сравнение, запись с проверкой, калибровка, журнал</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>Очист.</translation>
    </message>
    <message>
        <source>TRM4820R/P/K 热电阻型 调试软件</source>
        <translation>Отладка TRM4820R/P/K (термосопротивления)</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Порт не открыт!</translation>
    </message>
    <message>
        <source>%1, %2 停止位, %3</source>
        <translation>%1, стоп-биты %2, %3</translation>
    </message>
    <message>
        <source>COM%1 (%2)</source>
        <translation>COM%1 (%2)</translation>
    </message>
    <message>
        <source>已被其他程序独占</source>
        <translation>занят другой программой</translation>
    </message>
    <message>
        <source> PID %1 %2</source>
        <translation> PID %1 %2</translation>
    </message>
    <message>
        <source>已被其他程序独占:%1</source>
        <translation>занят другой программой:%1</translation>
    </message>
    <message>
        <source>没有权限，设备属于 %1 组。解决: sudo usermod -aG %1 $USER，然后重新登录</source>
        <translation>нет прав; устройство принадлежит группе %1. Решение: sudo usermod -aG %1 $USER, затем войдите снова</translation>
    </message>
    <message>
        <source>没有权限，设备属于用户 %1，没有组可以使用。请 %1 授权，或用 udev 规则给设备一个组后加入该组</source>
        <translation>нет прав; устройство принадлежит пользователю %1, группы доступа нет. Попросите доступ у %1 или задайте устройству группу правилом udev и вступите в неё</translation>
    </message>
    <message>
        <source>没有权限，只有 root 的组可以使用该设备。解决: 用 udev 规则给设备一个组 (例如 SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;)，加入该组后重新登录</source>
        <translation>нет прав; устройством может пользоваться только группа root. Решение: задайте устройству группу правилом udev (например SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;), вступите в неё и войдите снова</translation>
    </message>
    <message>
        <source>设备不存在或已拔出</source>
        <translation>устройство отсутствует или отключено</translation>
    </message>
    <message>
        <source>设备无响应或已拔出</source>
        <translation>устройство не отвечает или отключено</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>не последовательный порт</translation>
    </message>
    <message>
        <source>不支持所选的线路设置</source>
        <translation>выбранные параметры линии не поддерживаются</translation>
    </message>
    <message>
        <source>串口服务器拒绝连接，请检查它是否开着、端口号是否正确</source>
        <translation>сервер портов отклонил соединение; проверьте, что он включён и номер порта верен</translation>
    </message>
    <message>
        <source>串口服务器无应答 (连接超时)，请检查地址和网络</source>
        <translation>сервер портов не отвечает (тайм-аут соединения); проверьте адрес и сеть</translation>
    </message>
    <message>
        <source>找不到串口服务器的主机，请检查地址和网络</source>
        <translation>хост сервера портов не найден; проверьте адрес и сеть</translation>
    </message>
    <message>
        <source>系统拒绝 (错误 %1)</source>
        <translation>отказ системы (ошибка %1)</translation>
    </message>
    <message>
        <source>%1 打不开: %2</source>
        <translation>%1 не открывается: %2</translation>
    </message>
    <message>
        <source>%1 打不开: 本软件不支持 %2 波特率</source>
        <translation>%1 не открывается: скорость %2 не поддерживается</translation>
    </message>
    <message>
        <source>%1 已断开: 串口服务器断开了连接</source>
        <translation>%1 потерян: сервер портов закрыл соединение</translation>
    </message>
    <message>
        <source>%1 已断开: 设备被拔出。插回后自动按原设置重新打开</source>
        <translation>%1 потерян: устройство отключено. При подключении порт откроется с прежними параметрами</translation>
    </message>
    <message>
        <source>%1 已断开: 设备被拔出</source>
        <translation>%1 потерян: устройство отключено</translation>
    </message>
    <message>
        <source>%1 已插回，已按原设置重新打开: %2</source>
        <translation>%1 снова на месте, открыт с прежними параметрами: %2</translation>
    </message>
    <message>
        <source>COM%1 已按新的线路设置重新打开: %2</source>
        <translation>COM%1 открыт заново с новыми параметрами линии: %2</translation>
    </message>
    <message>
        <source>USB %1:%2</source>
        <translation>USB %1:%2</translation>
    </message>
    <message>
        <source>%1, 序列号 %2</source>
        <translation>%1, серийный № %2</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>语言将在下次启动时更改。</source>
        <translation>Язык сменится при следующем запуске.</translation>
    </message>
    <message>
        <source>传感器错误: 模块送出错误标记 F800 (-204.8), 请检查传感器的接线和所选的传感器类型</source>
        <translation>Ошибка датчика: модуль передал признак ошибки F800 (-204.8); проверьте подключение датчика и выбранный тип датчика</translation>
    </message>
    <message>
        <source>模块重启后将使用本软件无法打开的线路, 无法再与之通信</source>
        <translation>после перезапуска модуль перейдёт на линию, которую программа не может открыть, и связь с ним пропадёт</translation>
    </message>
    <message>
        <source>本软件写入的偏移值为 %1 到 %2</source>
        <translation>программа записывает смещение от %1 до %2</translation>
    </message>
    <message>
        <source>本软件写入的站地址为 %1 到 %2</source>
        <translation>программа записывает адрес станции от %1 до %2</translation>
    </message>
    <message>
        <source>不是所选型号的传感器类型</source>
        <translation>не тип датчика выбранной модели</translation>
    </message>
    <message>
        <source>不是本软件写入的值</source>
        <translation>программа не записывает такое значение</translation>
    </message>
    <message>
        <source>%1 设为 %2: %3</source>
        <translation>%1 = %2: %3</translation>
    </message>
    <message>
        <source>仍要写入?</source>
        <translation>Всё равно записать?</translation>
    </message>
    <message>
        <source>模块将在重启后使用 %1, 站 %2 — 跟随?</source>
        <translation>После перезапуска модуль работает на %1, станция %2 — следовать за ним?</translation>
    </message>
    <message>
        <source>模块将在重启后使用站 %1 — 跟随?</source>
        <translation>После перезапуска модуль отвечает как станция %1 — следовать за ним?</translation>
    </message>
    <message>
        <source>没有权限，设备 (模式 %1，%2 组) 只允许 %2 组写入、不允许读取，加入该组不够。解决: 用 udev 规则把设备设为 0660 并给它一个组 (例如 SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;)，加入 dialout 组后重新登录</source>
        <translation>нет прав; устройство (режим %1, группа %2) позволяет группе %2 только запись, без чтения, поэтому вступить в неё недостаточно. Решение: правилом udev задайте устройству режим 0660 и группу (например SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;), вступите в dialout и войдите снова</translation>
    </message>
    <message>
        <source>没有权限，设备 (模式 %1，%2 组) 只允许 %2 组读取、不允许写入，加入该组不够。解决: 用 udev 规则把设备设为 0660 并给它一个组 (例如 SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;)，加入 dialout 组后重新登录</source>
        <translation>нет прав; устройство (режим %1, группа %2) позволяет группе %2 только чтение, без записи, поэтому вступить в неё недостаточно. Решение: правилом udev задайте устройству режим 0660 и группу (например SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;), вступите в dialout и войдите снова</translation>
    </message>
    <message>
        <source>没有权限，但设备 (模式 %1，%2 组) 允许所有人使用，拒绝不是因为权限模式: 请检查访问控制列表 (getfacl)、安全模块 (SELinux、AppArmor) 或容器的设备规则</source>
        <translation>нет прав, хотя устройство (режим %1, группа %2) доступно всем: отказ не из-за режима. Проверьте список доступа (getfacl), модуль безопасности (SELinux, AppArmor) или правила устройств контейнера</translation>
    </message>
</context>
<context>
    <name>Monitor</name>
    <message>
        <source>发送: </source>
        <translation>Отпр.: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Приём: </translation>
    </message>
</context>
<context>
    <name>Parts</name>
    <message>
        <source>非法功能</source>
        <translation>недопустимая функция</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>недопустимое значение</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>неизвестное исключение</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>ошибка CRC</translation>
    </message>
    <message>
        <source>异常 %1: %2</source>
        <translation>исключение %1: %2</translation>
    </message>
    <message>
        <source>其他站的应答</source>
        <translation>ответ другой станции</translation>
    </message>
    <message>
        <source>应答与请求不符</source>
        <translation>ответ не соответствует запросу</translation>
    </message>
    <message>
        <source>回显与写入不符</source>
        <translation>эхо не соответствует записи</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>порт потерян</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>порт не открыт</translation>
    </message>
    <message>
        <source>请求已取消</source>
        <translation>запрос отменён</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>сбой</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>записано</translation>
    </message>
    <message>
        <source>自动查找占用串口</source>
        <translation>порт занят автопоиском</translation>
    </message>
    <message>
        <source>主窗口地址框的站地址&quot;%1&quot;不是有效的数</source>
        <translation>Адрес станции &quot;%1&quot; в поле адреса главного окна — не число</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>Выделить &amp;всё</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Оформление</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Как в системе</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Светлое</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Тёмное</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>недопустимый адрес данных</translation>
    </message>
    <message>
        <source>模块拒绝写入</source>
        <translation>модуль отклонил запись</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>отказ ведомого устройства</translation>
    </message>
    <message>
        <source>已确认, 处理中</source>
        <translation>подтверждено, выполняется</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>ведомое устройство занято</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>ошибка чётности памяти</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>путь шлюза недоступен</translation>
    </message>
    <message>
        <source>网关目标设备无应答</source>
        <translation>целевое устройство шлюза не отвечает</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Показывать время</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Тип датчика</translation>
    </message>
    <message>
        <source>通道使能 CH%1</source>
        <translation>Вкл. CH%1</translation>
    </message>
    <message>
        <source>偏移值 CH%1</source>
        <translation>Смещение CH%1</translation>
    </message>
    <message>
        <source>背光</source>
        <translation>Подсветка</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Чётность</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Стоп-биты</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Адрес</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>版权信息</source>
        <translation>Авторские права</translation>
    </message>
    <message>
        <source>CH%1</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>八通道温度变送模块 调试软件</source>
        <translation>Отладка 8-канальных преобразователей температуры</translation>
    </message>
    <message>
        <source>%1    版本 %2    许可证 %3</source>
        <translation>%1    версия %2    лицензия %3</translation>
    </message>
</context>
<context>
    <name>Trend</name>
    <message>
        <source>模块</source>
        <translation>Модуль</translation>
    </message>
    <message>
        <source>CH%1</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>Файлы CSV (*.csv)</translation>
    </message>
    <message>
        <source>无法记录CSV: %1</source>
        <translation>Не удалось писать CSV: %1</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Стоп записи</translation>
    </message>
    <message>
        <source>记录CSV到 %1</source>
        <translation>Запись CSV в %1</translation>
    </message>
    <message>
        <source>记录CSV到 %1; 已删除文件末尾不完整的一行: %2</source>
        <translation>Запись CSV в %1; удалена неполная строка в конце файла: %2</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>Изображения PNG (*.png)</translation>
    </message>
    <message>
        <source>图表已保存到 %1</source>
        <translation>График сохранён в %1</translation>
    </message>
    <message>
        <source>无法保存图表到 %1</source>
        <translation>Не удалось сохранить график в %1</translation>
    </message>
    <message>
        <source>间隔(秒)</source>
        <translation>Интервал (с)</translation>
    </message>
    <message>
        <source>轮询间隔, 0.1秒至3600秒; 每个样本的两次应答各需约0.5秒</source>
        <translation>Интервал опроса, от 0.1 до 3600 с; два ответа каждого отсчёта занимают около 0.5 с каждый</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>监视器显示轮询</source>
        <translation>Опрос в мониторе</translation>
    </message>
    <message>
        <source>轮询的发送和接收也写入主窗口的监视器</source>
        <translation>Писать кадры опроса и в монитор главного окна</translation>
    </message>
    <message>
        <source>跨度</source>
        <translation>Период</translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Следить</translation>
    </message>
    <message>
        <source>最新的样本在右边</source>
        <translation>Новейший отсчёт справа</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>滚轮缩放, 拖动平移</source>
        <translation>Колесо — масштаб, перетаскивание — сдвиг</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>清除图表、统计和事件</source>
        <translation>Очистить график, статистику и события</translation>
    </message>
    <message>
        <source>通道(℃)</source>
        <translation>Канал (℃)</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Показ</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Сейчас</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Мин</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Макс</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>下限(℃), 空为不设</source>
        <translation>Нижний предел (℃), пусто — нет</translation>
    </message>
    <message>
        <source>上限(℃), 空为不设</source>
        <translation>Верхний предел (℃), пусто — нет</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>限值回差(℃)</source>
        <translation>Гистерезис (℃)</translation>
    </message>
    <message>
        <source>超上限后, 读数降到上限减回差才恢复; 超下限后, 升到下限加回差才恢复</source>
        <translation>Выше верхнего предела — норма только при верхнем минус гистерезис; ниже нижнего — при нижнем плюс гистерезис</translation>
    </message>
    <message>
        <source>限值回差</source>
        <translation>Гистерезис</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Запросы</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Ответы</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Тайм-ауты</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>Ошибки CRC</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Исключения</translation>
    </message>
    <message>
        <source>其他错误</source>
        <translation>Прочие ошибки</translation>
    </message>
    <message>
        <source>应答时间中位数</source>
        <translation>Медиана времени ответа</translation>
    </message>
    <message>
        <source>95%应答时间</source>
        <translation>95% времени ответа</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>События</translation>
    </message>
    <message>
        <source>未开始轮询: %1</source>
        <translation>Опрос не начат: %1</translation>
    </message>
    <message>
        <source>≤ %1 ms</source>
        <translation>≤ %1 мс</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 мс</translation>
    </message>
    <message>
        <source>未轮询</source>
        <translation>Опрос не идёт</translation>
    </message>
    <message>
        <source>轮询中: 站 %1, 实测每 %2 秒一个样本 (设定间隔 %3 秒)</source>
        <translation>Опрос станции %1: отсчёт каждые %2 с (задан интервал %3 с)</translation>
    </message>
    <message>
        <source>轮询中: 站 %1, 设定间隔 %2 秒</source>
        <translation>Опрос станции %1, задан интервал %2 с</translation>
    </message>
    <message>
        <source>  样本 %1</source>
        <translation>  отсчётов %1</translation>
    </message>
    <message>
        <source>  上次失败 %1</source>
        <translation>  последний сбой %1</translation>
    </message>
    <message>
        <source>  记录到 %1</source>
        <translation>  запись в %1</translation>
    </message>
    <message>
        <source>CSV记录已停止, 写入失败: %1</source>
        <translation>Запись CSV остановлена, ошибка записи: %1</translation>
    </message>
    <message>
        <source>%1 的限值不是有效的数(例如 -12.5), 未采用</source>
        <translation>%1: предел — не число (напр. -12.5); не принят</translation>
    </message>
    <message>
        <source>%1 的下限高于上限: 每个值都在范围以外</source>
        <translation>%1: нижний предел выше верхнего; любое значение вне диапазона</translation>
    </message>
    <message>
        <source>超上限 %1 (上限 %2)</source>
        <translation>Выше верхнего %1 (предел %2)</translation>
    </message>
    <message>
        <source>超上限 %1</source>
        <translation>Выше верхнего %1</translation>
    </message>
    <message>
        <source>超下限 %1 (下限 %2)</source>
        <translation>Ниже нижнего %1 (предел %2)</translation>
    </message>
    <message>
        <source>超下限 %1</source>
        <translation>Ниже нижнего %1</translation>
    </message>
    <message>
        <source>恢复正常 %1</source>
        <translation>Снова норма %1</translation>
    </message>
    <message>
        <source>%1  %2 %3</source>
        <translation>%1  %2 %3</translation>
    </message>
    <message>
        <source>光标 %1: 无数据</source>
        <translation>Курсор %1: нет данных</translation>
    </message>
    <message>
        <source>光标 %1: 无样本</source>
        <translation>Курсор %1: нет отсчёта</translation>
    </message>
    <message>
        <source>光标 &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Курсор &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>超上限</source>
        <translation>Выше верхнего</translation>
    </message>
    <message>
        <source>超下限</source>
        <translation>Ниже нижнего</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Норма</translation>
    </message>
    <message>
        <source>1分钟</source>
        <translation>1 мин</translation>
    </message>
    <message>
        <source>10分钟</source>
        <translation>10 мин</translation>
    </message>
    <message>
        <source>1小时</source>
        <translation>1 ч</translation>
    </message>
    <message>
        <source>6小时</source>
        <translation>6 ч</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1 сут</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7 сут</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>Нижний</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>Верхний</translation>
    </message>
    <message>
        <source>记录CSV</source>
        <translation>Запись CSV</translation>
    </message>
    <message>
        <source>导出PNG</source>
        <translation>Экспорт PNG</translation>
    </message>
    <message>
        <source>CSV记录已停止</source>
        <translation>Запись CSV остановлена</translation>
    </message>
    <message>
        <source>光标: 鼠标移到图上读数</source>
        <translation>Курсор: наведите мышь на график</translation>
    </message>
    <message>
        <source>传感器错误</source>
        <translation>Ошибка датчика</translation>
    </message>
    <message>
        <source>站 %1</source>
        <translation>Станция %1</translation>
    </message>
    <message>
        <source>停止应答</source>
        <translation>Перестал отвечать</translation>
    </message>
    <message>
        <source>应答失败: %1</source>
        <translation>Ошибка ответа: %1</translation>
    </message>
    <message>
        <source>恢复应答</source>
        <translation>Снова отвечает</translation>
    </message>
    <message>
        <source>串口已恢复</source>
        <translation>Порт восстановлен</translation>
    </message>
    <message>
        <source>传感器恢复 %1</source>
        <translation>Датчик в норме %1</translation>
    </message>
    <message>
        <source>温度趋势</source>
        <translation>Тренд температур</translation>
    </message>
    <message>
        <source>模块的应答时间: 从请求在线路上结束到应答的最后一个字节
串口每 %1 ms 读取一次: 这是上限, 实际最多短 %1 ms</source>
        <translation>Время ответа модуля: от конца запроса на линии до последнего байта ответа
Порт читается каждые %1 мс: это верхняя граница, завышенная не более чем на %1 мс</translation>
    </message>
    <message>
        <source>模块的应答时间: 从请求在线路上结束到应答的最后一个字节</source>
        <translation>Время ответа модуля: от конца запроса на линии до последнего байта ответа</translation>
    </message>
</context>
</TS>
