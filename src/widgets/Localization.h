#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace kt70 {

class LanguageFile;

/// Maps the designed font names to fonts installed on this machine ("ＭＳ Ｐゴシック" to a
/// Japanese gothic font), so every text renders. Call once before the first window.
void InstallFontSubstitutions();

/// Makes the font of the language file's language the application's default, so that every
/// control is measured and laid out in the font it shows from the start, and the default font
/// and its fallbacks for Japanese text are never loaded. Call once before the first window.
void InstallLanguageFont(const LanguageFile& language);

/// The text of a key from the language file ("Error" when the file lacks it).
QString LanguageText(const LanguageFile& language, const char* key);

/// The font every control of a window gets for a language code.
QFont FontForLanguageCode(const QString& code);

/// The localization pass over a window: its title by its Tag, one font for the window and every
/// control, and every keyed text from the language file: labels by their four-character Tag,
/// menu items by their caption, tabs by their Tag and tooltip, other controls by the number in
/// their Tag and tooltip. A key the file lacks shows "Error".
void ApplyLanguage(QWidget* window, const LanguageFile& language);

} // namespace kt70
