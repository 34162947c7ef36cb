// Why the line failed, in the operator's words: every case in both shipped languages, from the
// language file and never rich text; the event log's detail words read back.

#include "ReasonText.h"

#include "comm/FailureText.h"
#include "model/Language.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kt70 {
namespace {

// Checks the functions that turn a failure into a sentence by comparing their whole output with
// literal strings. In the first test a row holds a callable that takes a language file, so a
// single loop can put controller, port-opening and device-check failures through both languages.
// The second follows a failure through the event log: FailureWord makes the word to be stored, a
// device path is appended, and CommFailureDetailText turns that detail back into a sentence. Both
// tests read the same two constant language objects.
const LanguageFile kEnglish{KT70_SOURCE_DIR "/lang/BrivonKT70.en.lng"};
const LanguageFile kJapanese{KT70_SOURCE_DIR "/lang/BrivonKT70.lng"};

TEST(ReasonText, EveryFailureHasWordsOfItsOwnInBothLanguages) {
    // The default of -1 means that no code came with the error: Refused with 5 reads "code 05",
    // padded to two digits, while Refused with -1 drops the brackets altogether.
    const auto controller = [](ControllerError error, int code = -1) {
        // Captured by value, because the returned callable runs later, in the loop, when this
        // lambda's parameters are gone.
        return [error, code](const LanguageFile& language) {
            return ControllerFailureText(language, error, code);
        };
    };
    const auto open = [](int error, std::optional<PortHolder> holder = std::nullopt) {
        return [error, holder](const LanguageFile& language) {
            // The error is an errno value. For EBUSY the holder decides the text too: with one,
            // the program and its pid are named; without one, the text speaks of another program.
            return OpenFailureText(language,
                                   OpenFailure{"COM1", "/dev/ttyUSB0", error, {}, holder});
        };
    };
    const auto verdict = [](DeviceVerdict v) {
        return [v](const LanguageFile& language) { return DeviceVerdictText(language, v); };
    };
    // std::function hides the different closure types behind one signature, so that all the
    // failures fit the same table.
    const struct {
        const char* name;
        std::function<QString(const LanguageFile&)> text;
        QString english;
        QString japanese;
    } cases[] = {
        {"refusal with its code", controller(ControllerError::Refused, 5),
         "the controller refused the request (code 05)",
         "コントローラが要求を拒否しました（コード 05）"},
        {"refusal without a code", controller(ControllerError::Refused),
         "the controller refused the request", "コントローラが要求を拒否しました"},
        {"neither $ nor a refusal", controller(ControllerError::NoMarker),
         "the reply carries neither \"$\" nor a refusal", "応答に「$」も拒否もありません"},
        {"garbled", controller(ControllerError::Garbled),
         "the reply could not be read (noise, another station or damaged data)",
         "応答を読み取れません（ノイズ、別の局、またはデータの破損）"},
        {"late", controller(ControllerError::LateReply),
         "the controller's reply came too late (it did not end within an attempt)",
         "コントローラの応答が遅れました（試行の時間内に終わりませんでした）"},
        {"silence", controller(ControllerError::NoReply), "no reply from the controller",
         "コントローラから応答がありません"},
        {"port gone", controller(ControllerError::PortFailed),
         "the serial port failed (device gone or I/O error)",
         "シリアルポートが異常です（デバイスの取り外しまたは入出力エラー）"},
        {"missing device", open(ENOENT), "missing — no such device", "デバイスがありません"},
        {"held by a program", open(EBUSY, PortHolder{1234, "minicom"}),
         "busy: held by minicom (pid 1234)", "使用中 — minicom（pid 1234）が使っています"},
        {"held by someone", open(EBUSY), "busy: another program uses the port",
         "使用中 — 別のプログラムが使っています"},
        {"not a terminal", open(ENOTTY), "not a serial device", "シリアルデバイスではありません"},
        {"the system's words for the rest", open(EIO), "cannot be opened: input/output error",
         "開けません: input/output error"},
        {"a link to nothing",
         verdict({DeviceState::Missing, "/dev/serial/by-id/x", "../../ttyUSB7", false, {}, 0}),
         "missing — the link points nowhere (../../ttyUSB7)",
         "デバイスがありません — リンク先が存在しません（../../ttyUSB7）"},
        {"not in dialout", verdict({DeviceState::PermissionDenied, "/dev/ttyS0", {}, true, {}, 0}),
         "permission denied — the user is not in the dialout group",
         "アクセス権がありません — ユーザーが dialout グループに属していません"},
        {"usable", verdict({}), "usable", "使用できます"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(kEnglish), c.english);
        EXPECT_EQ(c.text(kJapanese), c.japanese);
    }
}

TEST(ReasonText, TheEventLogKeepsWordsAndShowsThemInTheOperatorsLanguage) {
    const struct {
        ControllerError error;
        int code;
        const char* word;
        QString shown;
    } cases[] = {
        {ControllerError::LateReply, -1, "late-reply",
         "the controller's reply came too late (it did not end within an attempt) — /dev/pts/3"},
        {ControllerError::Refused, 9, "refused 09",
         "the controller refused the request (code 09) — /dev/pts/3"},
        {ControllerError::Refused, -1, "refused",
         "the controller refused the request — /dev/pts/3"},
        {ControllerError::NoReply, -1, "no-reply", "no reply from the controller — /dev/pts/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // A detail is the failure's word, a space and the rest. Reading it back replaces the word
        // by its sentence and joins the rest with a dash, so "refused 09 /dev/pts/3" has to give
        // up its code as well as its word.
        const std::string detail = FailureWord(c.error, c.code) + " /dev/pts/3";
        EXPECT_EQ(detail, std::string(c.word) + " /dev/pts/3");
        EXPECT_EQ(CommFailureDetailText(kEnglish, detail), c.shown);
    }
    // A detail of an older file, or one written by hand, stands as it is.
    EXPECT_EQ(CommFailureDetailText(kEnglish, "/dev/pts/3: no reply from the controller"),
              "/dev/pts/3: no reply from the controller");
    // The word is known but 5x is no number, so it is not taken for a code: it stays at the head
    // of the rest, behind the dash.
    EXPECT_EQ(CommFailureDetailText(kEnglish, "refused 5x /dev/pts/3"),
              "the controller refused the request — 5x /dev/pts/3");
}

} // namespace
} // namespace kt70
