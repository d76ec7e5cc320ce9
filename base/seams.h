// What the window needs of its surroundings, as small interfaces: message
// boxes and the per-user settings store. Qt-backed versions live in
// qtplatform.h; tests use recording fakes.
#pragma once

#include <string>

enum class BoxIcon { None, Information };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Modal, with an OK button.
    virtual void Show(const std::string& text, const std::string& title, BoxIcon icon) = 0;
    // Modal, with Yes and No and No as the default, so that a hasty Enter
    // or a closed box never does what was asked about: true only for Yes.
    virtual bool Ask(const std::string& text, const std::string& title) = 0;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::string GetSetting(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) = 0;
    virtual void SaveSetting(const std::string& section, const std::string& key, const std::string& value) = 0;
};
