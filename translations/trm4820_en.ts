<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>App</name>
    <message>
        <source>TRM4820 调试软件</source>
        <translation>TRM4820 Debug Tool</translation>
    </message>
</context>
<context>
    <name>Commission</name>
    <message>
        <source>CH%1 需要的偏移 %2 超出模块的范围(-12.8~12.7), 未写入</source>
        <translation>CH%1 would need offset %2, outside the module&apos;s range (-12.8~12.7); not written</translation>
    </message>
    <message>
        <source>CH%1 没有有效的读数(传感器错误?), 未写入</source>
        <translation>CH%1 has no valid readings (sensor error?); not written</translation>
    </message>
    <message>
        <source>校准中止: CH%1 的偏移值没有写入成功</source>
        <translation>Calibration stopped: CH%1&apos;s offset was not written</translation>
    </message>
    <message>
        <source>校准中止: 无法读取模块的偏移值或温度</source>
        <translation>Calibration stopped: cannot read the module&apos;s offsets or temperatures</translation>
    </message>
    <message>
        <source>校准(℃)</source>
        <translation>Calibration (℃)</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>参考温度</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>校准前平均</source>
        <translation>Mean before</translation>
    </message>
    <message>
        <source>新偏移</source>
        <translation>New offset</translation>
    </message>
    <message>
        <source>校准后平均</source>
        <translation>Mean after</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>参考温度(℃), 例如 23.5; 空为不校准</source>
        <translation>Reference temperature (℃), e.g. 23.5; empty: not calibrated</translation>
    </message>
    <message>
        <source>校准 CH%1 参考温度</source>
        <translation>Calibrate CH%1 reference temperature</translation>
    </message>
    <message>
        <source>每次读数次数</source>
        <translation>Readings each time</translation>
    </message>
    <message>
        <source>校准前后各读温度这么多次, 取平均; 两次之间约0.5秒</source>
        <translation>Temperatures read this many times before and after calibrating, averaged; about 0.5 s apart</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>偏移值 = 原偏移 + (参考温度 - 平均读数), 写入后再读数校验</source>
        <translation>Offset = old offset + (reference - mean reading); read again after writing to verify</translation>
    </message>
    <message>
        <source>CH%1 的参考温度&quot;%2&quot;不是有效的数(例如 23.5), 未开始校准</source>
        <translation>CH%1&apos;s reference &quot;%2&quot; is not a valid number (e.g. 23.5); calibration not started</translation>
    </message>
    <message>
        <source>请先填写要校准的通道的参考温度</source>
        <translation>First enter the reference temperature of the channels to calibrate</translation>
    </message>
    <message>
        <source>正在校准 %1 个通道…</source>
        <translation>Calibrating %1 channel(s)…</translation>
    </message>
    <message>
        <source>原偏移 %1</source>
        <translation>Old offset %1</translation>
    </message>
    <message>
        <source>校准后读数与参考温度相符</source>
        <translation>Reading after calibration matches the reference</translation>
    </message>
    <message>
        <source>校准后读数与参考温度不符</source>
        <translation>Reading after calibration does not match the reference</translation>
    </message>
    <message>
        <source>✗ %1</source>
        <translation>✗ %1</translation>
    </message>
    <message>
        <source>校准完成, 每个通道都已校验</source>
        <translation>Calibration done, every channel verified</translation>
    </message>
    <message>
        <source>校准完成, 有通道未通过</source>
        <translation>Calibration done, some channels failed</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <source>从模块读取</source>
        <translation>Read module</translation>
    </message>
    <message>
        <source>读取主窗口地址框所指站的全部设置和硬件ID</source>
        <translation>Read every setting and the hardware ID of the station in the main window&apos;s address box</translation>
    </message>
    <message>
        <source>打开配置…</source>
        <translation>Open profile…</translation>
    </message>
    <message>
        <source>保存配置…</source>
        <translation>Save profile…</translation>
    </message>
    <message>
        <source>把读到的设置保存为配置文件</source>
        <translation>Save the settings read as a profile</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>重新读取模块, 写入与配置不同的设置, 每项写后读回校验</source>
        <translation>Read the module again, write the settings that differ from the profile, and read each back to verify</translation>
    </message>
    <message>
        <source>重启并跟随新参数</source>
        <translation>Restart and follow</translation>
    </message>
    <message>
        <source>写入了波特率、校验、停止位或站地址时, 重启模块并按新参数重新打开串口</source>
        <translation>When baud rate, parity, stop bits or station address were written, restart the module and reopen the port at the new settings</translation>
    </message>
    <message>
        <source>%1 已打开</source>
        <translation>%1 open</translation>
    </message>
    <message>
        <source>配置文件 (*.json);;所有文件 (*)</source>
        <translation>Profiles (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>不是可以读取的普通文件, 或文件过大</source>
        <translation>not a readable regular file, or too large</translation>
    </message>
    <message>
        <source>不是 JSON 文件</source>
        <translation>not a JSON file</translation>
    </message>
    <message>
        <source>不是本软件的配置文件</source>
        <translation>not a profile of this tool</translation>
    </message>
    <message>
        <source>配置文件的版本本软件不能读取</source>
        <translation>this tool cannot read the profile&apos;s version</translation>
    </message>
    <message>
        <source>型号不是 TRM4820R、TRM4820P 或 TRM4820K</source>
        <translation>the model is not TRM4820R, TRM4820P or TRM4820K</translation>
    </message>
    <message>
        <source>%1 必须列出八个通道</source>
        <translation>%1 must list eight channels</translation>
    </message>
    <message>
        <source>%1 的传感器类型不属于该型号, 或名称与代码不符</source>
        <translation>%1: the sensor type is not of this model, or its name and code differ</translation>
    </message>
    <message>
        <source>%1 的值模块无法保存</source>
        <translation>%1: the module cannot hold this value</translation>
    </message>
    <message>
        <source>未知的设置 %1</source>
        <translation>unknown setting %1</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save profile</translation>
    </message>
    <message>
        <source>无法保存配置 %1</source>
        <translation>Cannot save profile %1</translation>
    </message>
    <message>
        <source>配置已保存到 %1</source>
        <translation>Profile saved to %1</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>Open profile</translation>
    </message>
    <message>
        <source>无法打开配置 %1: %2</source>
        <translation>Cannot open profile %1: %2</translation>
    </message>
    <message>
        <source>配置: %1</source>
        <translation>Profile: %1</translation>
    </message>
    <message>
        <source>配置: %1  (%2)</source>
        <translation>Profile: %1  (%2)</translation>
    </message>
    <message>
        <source>已打开配置 %1</source>
        <translation>Opened profile %1</translation>
    </message>
    <message>
        <source>%1=%2</source>
        <translation>%1=%2</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>done</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>%1  %2  硬件ID %3  %4 站 %5  %6  %7</source>
        <translation>%1  %2  hardware ID %3  %4 station %5  %6  %7</translation>
    </message>
    <message>
        <source>应用配置</source>
        <translation>Apply profile</translation>
    </message>
    <message>
        <source>配置 %1; 写入: %2</source>
        <translation>Profile %1; written: %2</translation>
    </message>
    <message>
        <source>无</source>
        <translation>nothing</translation>
    </message>
    <message>
        <source>; 未采用: %1</source>
        <translation>; not taken: %1</translation>
    </message>
    <message>
        <source>CH%1 参考 %2: 未校准</source>
        <translation>CH%1 reference %2: not calibrated</translation>
    </message>
    <message>
        <source>CH%1 参考 %2: 偏移 %3 -&gt; %4, 已校验</source>
        <translation>CH%1 reference %2: offset %3 -&gt; %4, verified</translation>
    </message>
    <message>
        <source>CH%1 参考 %2: 偏移 %3 -&gt; %4, 未通过校验</source>
        <translation>CH%1 reference %2: offset %3 -&gt; %4, failed verification</translation>
    </message>
    <message>
        <source>CH%1 参考 %2</source>
        <translation>CH%1 reference %2</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>记录 (硬件ID %1)</source>
        <translation>Record (hardware ID %1)</translation>
    </message>
    <message>
        <source>无法读取记录文件 %1</source>
        <translation>Cannot read the record file %1</translation>
    </message>
    <message>
        <source>%1 行不是完整的记录(写入时中断), 已略过</source>
        <translation>%1 line(s) are not whole records (cut while written); skipped</translation>
    </message>
    <message>
        <source>记录文件 %1 末尾有一行不完整 (写入时中断), 已删除: %2</source>
        <translation>The record file %1 ended in a cut line (interrupted while written); removed: %2</translation>
    </message>
    <message>
        <source>模块已更改, 但无法保存记录: 没有可用的用户数据文件夹 (HOME 或 XDG_DATA_HOME)</source>
        <translation>The module was changed, but the record cannot be kept: no user data folder (HOME or XDG_DATA_HOME)</translation>
    </message>
    <message>
        <source>模块已更改, 但无法写入记录 %1</source>
        <translation>The module was changed, but the record %1 cannot be written</translation>
    </message>
    <message>
        <source>%1, 站 %2</source>
        <translation>%1, station %2</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>重启并跟随: 模块(硬件ID %1)在 %2 应答</source>
        <translation>Restarted and followed: the module (hardware ID %1) answers at %2</translation>
    </message>
    <message>
        <source>重启并跟随失败: 模块拒绝重启</source>
        <translation>Restart and follow failed: the module refused to restart</translation>
    </message>
    <message>
        <source>重启并跟随失败: 无法按 %1 重新打开串口</source>
        <translation>Restart and follow failed: cannot reopen the port at %1</translation>
    </message>
    <message>
        <source>重启并跟随失败: 重启后在 %1 没有应答</source>
        <translation>Restart and follow failed: no answer at %1 after the restart</translation>
    </message>
    <message>
        <source>重启并跟随失败: 在 %1 应答的是另一个模块</source>
        <translation>Restart and follow failed: another module answers at %1</translation>
    </message>
    <message>
        <source>重启并跟随失败</source>
        <translation>Restart and follow failed</translation>
    </message>
    <message>
        <source>正在读取站 %1 的设置…</source>
        <translation>Reading the settings of station %1…</translation>
    </message>
    <message>
        <source>读取失败: %1</source>
        <translation>Read failed: %1</translation>
    </message>
    <message>
        <source>读取失败: %1, 未写入任何设置</source>
        <translation>Read failed: %1; no setting written</translation>
    </message>
    <message>
        <source>窗口已关闭, 未写入任何设置</source>
        <translation>Window closed; no setting written</translation>
    </message>
    <message>
        <source>已读取站 %1 的设置</source>
        <translation>Read the settings of station %1</translation>
    </message>
    <message>
        <source>主窗口无法重新打开串口</source>
        <translation>the main window cannot reopen the port</translation>
    </message>
    <message>
        <source>正在重启模块并按 %1 重新连接…</source>
        <translation>Restarting the module and reconnecting at %1…</translation>
    </message>
    <message>
        <source>等待写入</source>
        <translation>waiting to be written</translation>
    </message>
    <message>
        <source>模块与配置一致</source>
        <translation>The module matches the profile</translation>
    </message>
    <message>
        <source>正在写入 %1 项设置…</source>
        <translation>Writing %1 setting(s)…</translation>
    </message>
    <message>
        <source>已写入并读回</source>
        <translation>written and read back</translation>
    </message>
    <message>
        <source>%1/%2, %3 失败</source>
        <translation>%1/%2, %3 failed</translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>未写入任何设置: 配置中有本软件不写入的值 (%1)</source>
        <translation>No setting written: the profile holds values this tool does not write (%1)</translation>
    </message>
    <message>
        <source>未写入任何设置: 模块重启后只能在本软件无法打开的线路上应答 (%1)</source>
        <translation>No setting written: after a restart the module would answer only on a line this tool cannot open (%1)</translation>
    </message>
    <message>
        <source>未写入: 之前的写入没有应答或已中止</source>
        <translation>not written: an earlier write got no answer or was stopped</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项, %3 项失败, 其余未写入: 上一项没有应答或串口已断开</source>
        <translation>Wrote %1/%2, %3 failed, the rest not written: the last got no answer or the port was lost</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项, 其余未写入: 上一项没有应答或串口已断开</source>
        <translation>Wrote %1/%2, the rest not written: the last got no answer or the port was lost</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项, %3 项失败</source>
        <translation>Wrote %1/%2, %3 failed</translation>
    </message>
    <message>
        <source>已写入 %1/%2 项</source>
        <translation>Wrote %1/%2</translation>
    </message>
    <message>
        <source>%1, 窗口关闭时中止</source>
        <translation>%1, stopped as the window closed</translation>
    </message>
    <message>
        <source>模块与配置一致, 无需写入</source>
        <translation>The module matches the profile; nothing to write</translation>
    </message>
    <message>
        <source>%1; 新的线路设置(波特率、校验、停止位、站地址)在模块重启后才生效</source>
        <translation>%1; the new line settings (baud rate, parity, stop bits, station address) take effect once the module restarts</translation>
    </message>
    <message>
        <source>%1; 无法跟随新的线路设置: 本软件无法打开模块的新线路</source>
        <translation>%1; cannot follow the new line settings: this tool cannot open the module&apos;s new line</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>代码 %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>第 %1 行</source>
        <translation>row %1</translation>
    </message>
    <message>
        <source>已写入, 但读回失败: %1</source>
        <translation>written, but the read-back failed: %1</translation>
    </message>
    <message>
        <source>已写入, 但读回失败</source>
        <translation>written, but the read-back failed</translation>
    </message>
    <message>
        <source>没有应答, 不知是否已写入: %1</source>
        <translation>no answer; unknown whether written: %1</translation>
    </message>
    <message>
        <source>没有应答, 不知是否已写入</source>
        <translation>no answer; unknown whether written</translation>
    </message>
    <message>
        <source>模块拒绝写入: %1</source>
        <translation>the module refused the write: %1</translation>
    </message>
    <message>
        <source>模块保留了另一个值: 读回 %1</source>
        <translation>the module kept another value: read back %1</translation>
    </message>
    <message>
        <source>模块拒绝写入</source>
        <translation>the module refused the write</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>%1  (模块重启后生效)</source>
        <translation>%1  (takes effect after a restart)</translation>
    </message>
    <message>
        <source>模块的值与配置不同, 应用时写入</source>
        <translation>The module&apos;s value differs from the profile; written on apply</translation>
    </message>
    <message>
        <source>模块: 未读取</source>
        <translation>Module: not read</translation>
    </message>
    <message>
        <source>配置: 未打开</source>
        <translation>Profile: none open</translation>
    </message>
    <message>
        <source>将改变模块的通信参数: %1。继续?</source>
        <translation>This changes the module&apos;s communication settings: %1. Go on?</translation>
    </message>
    <message>
        <source>将改变模块的通信参数: %1 (模块重启后生效)。继续?</source>
        <translation>This changes the module&apos;s communication settings: %1 (in effect once the module restarts). Go on?</translation>
    </message>
    <message>
        <source>通信参数未改变, 未写入任何设置</source>
        <translation>Communication settings left as they are; nothing written</translation>
    </message>
    <message>
        <source>模块: 硬件ID %1, %2 %3</source>
        <translation>Module: hardware ID %1, %2 %3</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>与配置相同</source>
        <translation>Same as the profile</translation>
    </message>
    <message>
        <source>%1 项不同</source>
        <translation>Differing: %1</translation>
    </message>
    <message>
        <source>记录文件 %1 不是本软件的记录, 未更改模块: 请将该文件移到别处</source>
        <translation>The record file %1 is not a record of this tool; the module was not changed. Move that file elsewhere</translation>
    </message>
</context>
<context>
    <name>Detect</name>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Trying: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Done: COM-%1, baud rate = %2, %3</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Detection finished!</translation>
    </message>
</context>
<context>
    <name>Lists</name>
    <message>
        <source>PT100三线</source>
        <translation>PT100 3-wire</translation>
    </message>
    <message>
        <source>PT1000三线</source>
        <translation>PT1000 3-wire</translation>
    </message>
    <message>
        <source>PT100两线</source>
        <translation>PT100 2-wire</translation>
    </message>
    <message>
        <source>PT1000两线</source>
        <translation>PT1000 2-wire</translation>
    </message>
    <message>
        <source>K型热电偶</source>
        <translation>Type K TC</translation>
    </message>
    <message>
        <source>J型热电偶</source>
        <translation>Type J TC</translation>
    </message>
    <message>
        <source>R型热电偶</source>
        <translation>Type R TC</translation>
    </message>
    <message>
        <source>S型热电偶</source>
        <translation>Type S TC</translation>
    </message>
    <message>
        <source>T型热电偶</source>
        <translation>Type T TC</translation>
    </message>
    <message>
        <source>E型热电偶</source>
        <translation>Type E TC</translation>
    </message>
    <message>
        <source>B型热电偶</source>
        <translation>Type B TC</translation>
    </message>
    <message>
        <source>N型热电偶</source>
        <translation>Type N TC</translation>
    </message>
    <message>
        <source>NONE</source>
        <translation>NONE</translation>
    </message>
    <message>
        <source>ODD</source>
        <translation>ODD</translation>
    </message>
    <message>
        <source>EVEN</source>
        <translation>EVEN</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>使能</source>
        <translation>On</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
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
        <translation>Choose the model first</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset done</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
自动查找功能只能接一个设备<byte value="xd"/>
8种热电偶类型可选择，<byte value="xd"/>
正负温测量，温度精确到一位小数点<byte value="xd"/>
</source>
        <translation>This tool does not support 43000 baud<byte value="xd"/>
Auto find works with one device on the line<byte value="xd"/>
8 thermocouple types to choose from,<byte value="xd"/>
measures above and below zero, to one decimal place<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先输入正确的数据值<byte value="xd"/>
</source>
        <translation>Enter a valid value first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>连接面板没有这样的线路设置</source>
        <translation>The connection panel has no such line settings</translation>
    </message>
    <message>
        <source>%1 不在串口列表中</source>
        <translation>%1 is not in the port list</translation>
    </message>
    <message>
        <source>波特率 %1 不在列表中</source>
        <translation>Baud rate %1 is not in the list</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Choose first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先选择通道</source>
        <translation>Choose a channel first</translation>
    </message>
    <message>
        <source>请先选择类型<byte value="xd"/>
</source>
        <translation>Choose a type first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设置文件 [%1] %2=%3 不是16位数, 使用默认值 %4</source>
        <translation>Settings file [%1] %2=%3 is not a 16-bit number; using the default %4</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Range (-12.8~12.7)</translation>
    </message>
    <message>
        <source>TRM4820 调试软件</source>
        <translation>TRM4820 Debug Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 not supported</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 not supported</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Auto find</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,广播用0</source>
        <translation>Station address of the device to set up; 0 to broadcast</translation>
    </message>
    <message>
        <source>型号选择</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset line</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 s of the module&apos;s power-up, resets baud rate, parity, stop bits and station address to 9600, 8 N 1 1</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Read CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Read CH2</translation>
    </message>
    <message>
        <source>读取CH3</source>
        <translation>Read CH3</translation>
    </message>
    <message>
        <source>读取CH4</source>
        <translation>Read CH4</translation>
    </message>
    <message>
        <source>读取CH5</source>
        <translation>Read CH5</translation>
    </message>
    <message>
        <source>读取CH6</source>
        <translation>Read CH6</translation>
    </message>
    <message>
        <source>读取CH7</source>
        <translation>Read CH7</translation>
    </message>
    <message>
        <source>读取CH8</source>
        <translation>Read CH8</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offsets</translation>
    </message>
    <message>
        <source>(-12.8-12.7)</source>
        <translation>(-12.8-12.7)</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>Set all</translation>
    </message>
    <message>
        <source>传感器类型设置</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>可设置为物理量或AD值显示</source>
        <translation>Shows physical values or AD counts</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC does not support 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Random hardware number</translation>
    </message>
    <message>
        <source>通道选择</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>蓝色项都需要先选定通道</source>
        <translation>Blue items need a channel chosen first</translation>
    </message>
    <message>
        <source>通道使能</source>
        <translation>Channel enable</translation>
    </message>
    <message>
        <source>set all CH</source>
        <translation>set all CH</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>只有K型有冷端温度</source>
        <translation>Only the K model has a cold-junction temperature</translation>
    </message>
    <message>
        <source>背光</source>
        <translation>Backlight</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>温度趋势图、报警、统计和CSV记录</source>
        <translation>Temperature trend, alarms, statistics and CSV log</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Commission</translation>
    </message>
    <message>
        <source>从配置文件批量配置模块：比较、写入并校验、校准、记录</source>
        <translation>Set up modules from a profile: compare, write and verify, calibrate, record</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>CLR</translation>
    </message>
    <message>
        <source>TRM4820R/P/K 热电阻型 调试软件</source>
        <translation>TRM4820R/P/K RTD Debug Tool</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Port not open!</translation>
    </message>
    <message>
        <source>%1, %2 停止位, %3</source>
        <translation>%1, %2 stop bits, %3</translation>
    </message>
    <message>
        <source>COM%1 (%2)</source>
        <translation>COM%1 (%2)</translation>
    </message>
    <message>
        <source>已被其他程序独占</source>
        <translation>held by another program</translation>
    </message>
    <message>
        <source> PID %1 %2</source>
        <translation> PID %1 %2</translation>
    </message>
    <message>
        <source>已被其他程序独占:%1</source>
        <translation>held by another program:%1</translation>
    </message>
    <message>
        <source>没有权限，设备属于 %1 组。解决: sudo usermod -aG %1 $USER，然后重新登录</source>
        <translation>no permission; the device belongs to group %1. Fix: sudo usermod -aG %1 $USER, then log in again</translation>
    </message>
    <message>
        <source>没有权限，设备属于用户 %1，没有组可以使用。请 %1 授权，或用 udev 规则给设备一个组后加入该组</source>
        <translation>no permission; the device belongs to user %1 and no group may use it. Ask %1 for access, or give the device a group with a udev rule and join it</translation>
    </message>
    <message>
        <source>没有权限，只有 root 的组可以使用该设备。解决: 用 udev 规则给设备一个组 (例如 SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;)，加入该组后重新登录</source>
        <translation>no permission; only root&apos;s group may use the device. Fix: give the device a group with a udev rule (e.g. SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;), join that group and log in again</translation>
    </message>
    <message>
        <source>设备不存在或已拔出</source>
        <translation>device missing or unplugged</translation>
    </message>
    <message>
        <source>设备无响应或已拔出</source>
        <translation>device not responding or unplugged</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>不支持所选的线路设置</source>
        <translation>the chosen line settings are not supported</translation>
    </message>
    <message>
        <source>串口服务器拒绝连接，请检查它是否开着、端口号是否正确</source>
        <translation>the serial server refused the connection; check that it is on and the port number is right</translation>
    </message>
    <message>
        <source>串口服务器无应答 (连接超时)，请检查地址和网络</source>
        <translation>the serial server does not answer (connection timed out); check the address and network</translation>
    </message>
    <message>
        <source>找不到串口服务器的主机，请检查地址和网络</source>
        <translation>the serial server&apos;s host was not found; check the address and network</translation>
    </message>
    <message>
        <source>系统拒绝 (错误 %1)</source>
        <translation>refused by the system (error %1)</translation>
    </message>
    <message>
        <source>%1 打不开: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>%1 打不开: 本软件不支持 %2 波特率</source>
        <translation>%1 cannot be opened: this tool does not support %2 baud</translation>
    </message>
    <message>
        <source>%1 已断开: 串口服务器断开了连接</source>
        <translation>%1 lost: the serial server closed the connection</translation>
    </message>
    <message>
        <source>%1 已断开: 设备被拔出。插回后自动按原设置重新打开</source>
        <translation>%1 lost: the device was unplugged. Plugged back in, it reopens with the same settings</translation>
    </message>
    <message>
        <source>%1 已断开: 设备被拔出</source>
        <translation>%1 lost: the device was unplugged</translation>
    </message>
    <message>
        <source>%1 已插回，已按原设置重新打开: %2</source>
        <translation>%1 is back, reopened with the same settings: %2</translation>
    </message>
    <message>
        <source>COM%1 已按新的线路设置重新打开: %2</source>
        <translation>COM%1 reopened at the new line settings: %2</translation>
    </message>
    <message>
        <source>USB %1:%2</source>
        <translation>USB %1:%2</translation>
    </message>
    <message>
        <source>%1, 序列号 %2</source>
        <translation>%1, serial no. %2</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>语言将在下次启动时更改。</source>
        <translation>The language changes at the next start.</translation>
    </message>
    <message>
        <source>传感器错误: 模块送出错误标记 F800 (-204.8), 请检查传感器的接线和所选的传感器类型</source>
        <translation>Sensor error: the module sent its error mark F800 (-204.8); check the sensor&apos;s wiring and the chosen sensor type</translation>
    </message>
    <message>
        <source>模块重启后将使用本软件无法打开的线路, 无法再与之通信</source>
        <translation>after its restart the module would use a line this program cannot open, and could no longer be reached</translation>
    </message>
    <message>
        <source>本软件写入的偏移值为 %1 到 %2</source>
        <translation>this program writes offsets from %1 to %2</translation>
    </message>
    <message>
        <source>本软件写入的站地址为 %1 到 %2</source>
        <translation>this program writes station addresses from %1 to %2</translation>
    </message>
    <message>
        <source>不是所选型号的传感器类型</source>
        <translation>not a sensor type of the chosen model</translation>
    </message>
    <message>
        <source>不是本软件写入的值</source>
        <translation>not a value this program writes</translation>
    </message>
    <message>
        <source>%1 设为 %2: %3</source>
        <translation>%1 set to %2: %3</translation>
    </message>
    <message>
        <source>仍要写入?</source>
        <translation>Write it all the same?</translation>
    </message>
    <message>
        <source>模块将在重启后使用 %1, 站 %2 — 跟随?</source>
        <translation>After the restart the module uses %1, station %2 — follow it?</translation>
    </message>
    <message>
        <source>模块将在重启后使用站 %1 — 跟随?</source>
        <translation>After the restart the module uses station %1 — follow it?</translation>
    </message>
    <message>
        <source>没有权限，设备 (模式 %1，%2 组) 只允许 %2 组写入、不允许读取，加入该组不够。解决: 用 udev 规则把设备设为 0660 并给它一个组 (例如 SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;)，加入 dialout 组后重新登录</source>
        <translation>no permission; the device (mode %1, group %2) lets group %2 only write it, not read it, so joining it is not enough. Fix: make the device 0660 in a group with a udev rule (e.g. SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;), join dialout and log in again</translation>
    </message>
    <message>
        <source>没有权限，设备 (模式 %1，%2 组) 只允许 %2 组读取、不允许写入，加入该组不够。解决: 用 udev 规则把设备设为 0660 并给它一个组 (例如 SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;)，加入 dialout 组后重新登录</source>
        <translation>no permission; the device (mode %1, group %2) lets group %2 only read it, not write it, so joining it is not enough. Fix: make the device 0660 in a group with a udev rule (e.g. SUBSYSTEM==&quot;tty&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;), join dialout and log in again</translation>
    </message>
    <message>
        <source>没有权限，但设备 (模式 %1，%2 组) 允许所有人使用，拒绝不是因为权限模式: 请检查访问控制列表 (getfacl)、安全模块 (SELinux、AppArmor) 或容器的设备规则</source>
        <translation>no permission, though the device (mode %1, group %2) lets everyone use it: the refusal is not its mode&apos;s. Check its access list (getfacl), a security module (SELinux, AppArmor) or the container&apos;s device rules</translation>
    </message>
</context>
<context>
    <name>Monitor</name>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
</context>
<context>
    <name>Parts</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>异常 %1: %2</source>
        <translation>exception %1: %2</translation>
    </message>
    <message>
        <source>其他站的应答</source>
        <translation>answer from another station</translation>
    </message>
    <message>
        <source>应答与请求不符</source>
        <translation>answer does not match the request</translation>
    </message>
    <message>
        <source>回显与写入不符</source>
        <translation>echo does not match the write</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>port lost</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>port not open</translation>
    </message>
    <message>
        <source>请求已取消</source>
        <translation>request cancelled</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>written</translation>
    </message>
    <message>
        <source>自动查找占用串口</source>
        <translation>auto find has the port</translation>
    </message>
    <message>
        <source>主窗口地址框的站地址&quot;%1&quot;不是有效的数</source>
        <translation>The station &quot;%1&quot; in the main window&apos;s address box is not a valid number</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>Select &amp;All</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>As the system</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>模块拒绝写入</source>
        <translation>the module refused the write</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>已确认, 处理中</source>
        <translation>acknowledge: working on it</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无应答</source>
        <translation>gateway target failed to respond</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show times</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>通道使能 CH%1</source>
        <translation>Enable CH%1</translation>
    </message>
    <message>
        <source>偏移值 CH%1</source>
        <translation>Offset CH%1</translation>
    </message>
    <message>
        <source>背光</source>
        <translation>Backlight</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>CH%1</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>八通道温度变送模块 调试软件</source>
        <translation>Eight-channel temperature transmitter debug tool</translation>
    </message>
    <message>
        <source>%1    版本 %2    许可证 %3</source>
        <translation>%1    version %2    licence %3</translation>
    </message>
</context>
<context>
    <name>Trend</name>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>CH%1</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法记录CSV: %1</source>
        <translation>Cannot log CSV: %1</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop log</translation>
    </message>
    <message>
        <source>记录CSV到 %1</source>
        <translation>Logging CSV to %1</translation>
    </message>
    <message>
        <source>记录CSV到 %1; 已删除文件末尾不完整的一行: %2</source>
        <translation>Logging CSV to %1; removed a cut line at the file&apos;s end: %2</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>图表已保存到 %1</source>
        <translation>Chart saved to %1</translation>
    </message>
    <message>
        <source>无法保存图表到 %1</source>
        <translation>Cannot save the chart to %1</translation>
    </message>
    <message>
        <source>间隔(秒)</source>
        <translation>Interval (s)</translation>
    </message>
    <message>
        <source>轮询间隔, 0.1秒至3600秒; 每个样本的两次应答各需约0.5秒</source>
        <translation>Poll interval, 0.1 s to 3600 s; each sample&apos;s two answers take about 0.5 s each</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>监视器显示轮询</source>
        <translation>Polls in monitor</translation>
    </message>
    <message>
        <source>轮询的发送和接收也写入主窗口的监视器</source>
        <translation>Also log the polls&apos; frames in the main window&apos;s monitor</translation>
    </message>
    <message>
        <source>跨度</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>最新的样本在右边</source>
        <translation>The newest sample at the right</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>滚轮缩放, 拖动平移</source>
        <translation>Wheel zooms, drag pans</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清除图表、统计和事件</source>
        <translation>Clear the chart, statistics and events</translation>
    </message>
    <message>
        <source>通道(℃)</source>
        <translation>Channel (℃)</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>下限(℃), 空为不设</source>
        <translation>Low limit (℃), empty for none</translation>
    </message>
    <message>
        <source>上限(℃), 空为不设</source>
        <translation>High limit (℃), empty for none</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>限值回差(℃)</source>
        <translation>Limit band (℃)</translation>
    </message>
    <message>
        <source>超上限后, 读数降到上限减回差才恢复; 超下限后, 升到下限加回差才恢复</source>
        <translation>Above the high limit, clears only at high - band; below the low limit, only at low + band</translation>
    </message>
    <message>
        <source>限值回差</source>
        <translation>Limit band</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timeouts</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>其他错误</source>
        <translation>Other errors</translation>
    </message>
    <message>
        <source>应答时间中位数</source>
        <translation>Median answer time</translation>
    </message>
    <message>
        <source>95%应答时间</source>
        <translation>95% answer time</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>未开始轮询: %1</source>
        <translation>Polling not started: %1</translation>
    </message>
    <message>
        <source>≤ %1 ms</source>
        <translation>≤ %1 ms</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>未轮询</source>
        <translation>Not polling</translation>
    </message>
    <message>
        <source>轮询中: 站 %1, 实测每 %2 秒一个样本 (设定间隔 %3 秒)</source>
        <translation>Polling station %1: a sample every %2 s measured (interval set %3 s)</translation>
    </message>
    <message>
        <source>轮询中: 站 %1, 设定间隔 %2 秒</source>
        <translation>Polling station %1, interval set %2 s</translation>
    </message>
    <message>
        <source>  样本 %1</source>
        <translation>  samples %1</translation>
    </message>
    <message>
        <source>  上次失败 %1</source>
        <translation>  last failure %1</translation>
    </message>
    <message>
        <source>  记录到 %1</source>
        <translation>  logging to %1</translation>
    </message>
    <message>
        <source>CSV记录已停止, 写入失败: %1</source>
        <translation>CSV log stopped, write failed: %1</translation>
    </message>
    <message>
        <source>%1 的限值不是有效的数(例如 -12.5), 未采用</source>
        <translation>%1: a limit is not a valid number (e.g. -12.5); not taken</translation>
    </message>
    <message>
        <source>%1 的下限高于上限: 每个值都在范围以外</source>
        <translation>%1: the low limit is above the high one; every value is out of range</translation>
    </message>
    <message>
        <source>超上限 %1 (上限 %2)</source>
        <translation>Above high %1 (limit %2)</translation>
    </message>
    <message>
        <source>超上限 %1</source>
        <translation>Above high %1</translation>
    </message>
    <message>
        <source>超下限 %1 (下限 %2)</source>
        <translation>Below low %1 (limit %2)</translation>
    </message>
    <message>
        <source>超下限 %1</source>
        <translation>Below low %1</translation>
    </message>
    <message>
        <source>恢复正常 %1</source>
        <translation>Back to normal %1</translation>
    </message>
    <message>
        <source>%1  %2 %3</source>
        <translation>%1  %2 %3</translation>
    </message>
    <message>
        <source>光标 %1: 无数据</source>
        <translation>Cursor %1: no data</translation>
    </message>
    <message>
        <source>光标 %1: 无样本</source>
        <translation>Cursor %1: no sample</translation>
    </message>
    <message>
        <source>光标 &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Cursor &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>超上限</source>
        <translation>Above high</translation>
    </message>
    <message>
        <source>超下限</source>
        <translation>Below low</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>1分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>6小时</source>
        <translation>6 h</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1 day</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>High</translation>
    </message>
    <message>
        <source>记录CSV</source>
        <translation>Log CSV</translation>
    </message>
    <message>
        <source>导出PNG</source>
        <translation>Export PNG</translation>
    </message>
    <message>
        <source>CSV记录已停止</source>
        <translation>CSV log stopped</translation>
    </message>
    <message>
        <source>光标: 鼠标移到图上读数</source>
        <translation>Cursor: move the mouse over the chart to read</translation>
    </message>
    <message>
        <source>传感器错误</source>
        <translation>Sensor error</translation>
    </message>
    <message>
        <source>站 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>停止应答</source>
        <translation>Stopped answering</translation>
    </message>
    <message>
        <source>应答失败: %1</source>
        <translation>Answer failed: %1</translation>
    </message>
    <message>
        <source>恢复应答</source>
        <translation>Answering again</translation>
    </message>
    <message>
        <source>串口已恢复</source>
        <translation>Port back</translation>
    </message>
    <message>
        <source>传感器恢复 %1</source>
        <translation>Sensor back %1</translation>
    </message>
    <message>
        <source>温度趋势</source>
        <translation>Temperature trend</translation>
    </message>
    <message>
        <source>模块的应答时间: 从请求在线路上结束到应答的最后一个字节
串口每 %1 ms 读取一次: 这是上限, 实际最多短 %1 ms</source>
        <translation>The module&apos;s answer time: from the end of the request on the line to the answer&apos;s last byte
The port is read every %1 ms: this is an upper bound; the real time is up to %1 ms shorter</translation>
    </message>
    <message>
        <source>模块的应答时间: 从请求在线路上结束到应答的最后一个字节</source>
        <translation>The module&apos;s answer time: from the end of the request on the line to the answer&apos;s last byte</translation>
    </message>
</context>
</TS>
