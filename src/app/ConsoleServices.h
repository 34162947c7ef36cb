#pragma once

#include "comm/Controller.h"
#include "comm/ExchangeLog.h"
#include "comm/SerialLink.h"
#include "model/AppConfig.h"
#include "model/Language.h"
#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

namespace kt70 {

/// The objects the console works with, built by the program entry (or a test) and handed to the
/// main window. The window owns none of them.
struct ConsoleServices {
    /// Used on the serial line's thread only, through the window's OnLine and its kin; the
    /// port number is set while the line is settled and offline.
    SerialLink& link;
    Controller& controller;
    ParameterModel& model;
    SettingsDocument& document;
    AppConfig& config;
    ProgramPaths paths;
    /// The language file, read once: every window and message box takes its texts from here.
    const LanguageFile& language;
    /// The exchanges the link has made, for the communication log; none when the owner of the
    /// link keeps no record.
    ExchangeLog* exchanges = nullptr;
};

} // namespace kt70
