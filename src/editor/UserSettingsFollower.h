#pragma once

class UserSettings;

/** An application whose look follows the instrument's user settings (the standalone
    program: its window frame follows dark mode). The editor, finding itself inside
    such an application, hands it the processor's settings. Message thread. */
class UserSettingsFollower
{
public:
    virtual ~UserSettingsFollower() = default;

    /** Follows these settings from now on and applies their current values at once. */
    virtual void attachUserSettings (UserSettings& settings) = 0;
};
