/*
 * Turns each operation into request frames, sends them over the link and decodes the replies.
 * Requests all go through Exchange, which translates link errors and reply verdicts into
 * lastError_; Send runs a list of writes through it, while the reads call it themselves and pick
 * out fields with Reply. ReadMonitor and ReadStatusFlags keep their results in snapshot_, and
 * ReleaseControl later decides from it, so what that sends depends on an earlier ReadMonitor.
 */
#include "Controller.h"

#include "FrameCodec.h"
#include "RequestBuilders.h"

#include <limits>

namespace kt70 {
namespace {

constexpr int kWordChars = 4;
constexpr int kLongChars = 8;

// Fields of one accepted reply, by word index from the request's start register.
class Reply {
public:
    // Keeps a reference to the text, not a copy: the string must outlive the Reply and stay
    // unchanged while fields are read. The marker is located once, here.
    explicit Reply(const std::string& text) : text_(text), marker_(FindReplyMarker(text)) {}

    int16_t Word(int k) const { return DecodeWord(ReplyField(text_, marker_, k, kWordChars)); }
    // The index still counts words although a long covers two: Long(2) takes the eight characters
    // of words 2 and 3, so neighbouring longs are two apart.
    int32_t Long(int k) const { return DecodeLong(ReplyField(text_, marker_, k, kLongChars)); }
    WordFlags Flags(int k) const {
        return DecodeWordBits(ReplyField(text_, marker_, k, kWordChars));
    }

private:
    const std::string& text_;
    int marker_;
};

// Copies one word's flags into `target` from `first` on. A target too short for all of them takes
// those that fit, and the rest are dropped.
template <size_t N, size_t M>
void StoreFlags(std::array<int16_t, N>& target, size_t first, const std::array<int16_t, M>& flags) {
    for (size_t n = 0; n < M && first + n < N; ++n) {
        target[first + n] = flags[n];
    }
}

} // namespace

Controller::Controller(SerialLink& link) : link_(link) {}

// For failures found on this side rather than in a reply: a list that is too short, or a remaining
// time that does not fit.
int16_t Controller::Fail(ControllerError error) {
    lastError_ = error;
    return -1;
}

bool Controller::Exchange(const std::string& frame, std::string* reply) {
    std::string text = link_.Transact(frame);
    // Cleared for each exchange, so that the code of an earlier refusal is not reported with a
    // later failure of another kind.
    lastRefusalCode_ = -1;
    // An empty frame stands for a request that could not be built. It is tested before the empty
    // text, or the failure would be reported as whatever the link's last error is.
    if (frame.empty()) {
        lastError_ = ControllerError::BadRequest;
        return false;
    }
    // No text means the link has the reason. Should it name none, the failure still counts as
    // NoReply, so a false result does not come with an error of None.
    if (text.empty()) {
        switch (link_.LastError()) {
        case LinkError::NotOpen:
            lastError_ = ControllerError::NotOpen;
            break;
        case LinkError::PortFailed:
            lastError_ = ControllerError::PortFailed;
            break;
        case LinkError::LateReply:
            lastError_ = ControllerError::LateReply;
            break;
        case LinkError::Garbled:
            lastError_ = ControllerError::Garbled;
            break;
        case LinkError::Cancelled:
            lastError_ = ControllerError::Cancelled;
            break;
        case LinkError::None:
        case LinkError::NoReply:
            lastError_ = ControllerError::NoReply;
            break;
        }
        return false;
    }
    const ReplyJudgement judged = JudgeReply(frame, text);
    switch (judged.verdict) {
    case ReplyVerdict::Accepted:
        lastError_ = ControllerError::None;
        // Writes pass no `reply`, as they need only the verdict. On the failing paths the caller's
        // string is left untouched.
        if (reply != nullptr) {
            *reply = std::move(text);
        }
        return true;
    case ReplyVerdict::Refused:
        lastError_ = ControllerError::Refused;
        lastRefusalCode_ = judged.refusalCode;
        return false;
    case ReplyVerdict::NoMarker:
        lastError_ = ControllerError::NoMarker;
        return false;
    case ReplyVerdict::WrongReply:
        lastError_ = ControllerError::WrongReply;
        return false;
    case ReplyVerdict::Garbled:
        lastError_ = ControllerError::Garbled;
        return false;
    }
    return false;
}

// The frames are all built before the first one is sent, but one that could not be built fails
// only when its turn comes. The frames before it have reached the controller by then.
int16_t Controller::Send(std::initializer_list<std::string> frames) {
    for (const std::string& frame : frames) {
        if (!Exchange(frame)) {
            return -1;
        }
    }
    return 0;
}

// ---- Live state ------------------------------------------------------------------------------

int16_t Controller::ReadMonitor() {
    std::string text;
    if (!Exchange(BuildReadStatusBlock(), &text)) {
        return -1;
    }
    {
        // The inner block ends `status` before `text` is reused for the second request, because a
        // Reply refers to the string it was made from.
        const Reply status(text);
        MonitorSnapshot& s = snapshot_;
        for (int i = 0; i < 4; ++i) {
            s.AccumTime[i] = status.Long(2 * i);
        }
        s.ActiveType = status.Word(10);
        s.ReleaseResetFlag = status.Word(19);
        s.CheckPower = status.Word(20);
        s.CalibState = status.Word(21);
        s.TuningRate = status.Word(23);
        s.CheckRange = status.Word(24);
        s.Interlock = status.Word(25);
        // The flags span two words: 60 fills StatusFlags from entry 0 and 61 from entry 16.
        // ErrorFlags is split the same way over 63 and 64, while WarnFlags has word 62 alone.
        StoreFlags(s.StatusFlags, 0, status.Flags(60));
        StoreFlags(s.StatusFlags, 16, status.Flags(61));
        StoreFlags(s.WarnFlags, 0, status.Flags(62));
        StoreFlags(s.ErrorFlags, 0, status.Flags(63));
        StoreFlags(s.ErrorFlags, 16, status.Flags(64));
        for (int i = 0; i < 4; ++i) {
            s.Temperature[i] = status.Word(70 + i);
            s.Step[i] = status.Word(75 + i);
            s.StepTime[i] = status.Word(80 + i);
            s.Rate[i] = status.Word(92 + i);
            s.ChannelSelect[i] = status.Word(100 + i);
        }
    }

    if (!Exchange(BuildReadSettingsCalibBlock(), &text)) {
        return -1;
    }
    // From here on the word indexes count from the start of the second block, so Word(0) is
    // another register than status.Word(0).
    const Reply settings(text);
    MonitorSnapshot& s = snapshot_;
    s.OutputMode = settings.Word(0);
    s.TemperatureUnit = settings.Word(2);
    for (int i = 0; i < 4; ++i) {
        s.ReplaceTime[i] = settings.Long(10 + 2 * i);
    }
    for (int i = 0; i < 4; ++i) {
        // Subtracted in 64 bits because two 32-bit values can differ by more than 32 bits hold:
        // 2,000,000,000 minus -2,000,000,000 is 4,000,000,000, above the limit of 2,147,483,647,
        // and ends in Overflow. The lamp and tuning fields below then keep their old values.
        const int64_t remain = int64_t{s.ReplaceTime[i]} - s.AccumTime[i];
        if (remain > std::numeric_limits<int32_t>::max() ||
            remain < std::numeric_limits<int32_t>::min()) {
            return Fail(ControllerError::Overflow);
        }
        // A lamp past its replacement time shows 0, not a negative rest: 1000 to replace with 1200
        // accumulated gives -200, stored as 0.
        s.RemainTime[i] = remain < 0 ? 0 : static_cast<int32_t>(remain);
    }
    // One word holds both lamp groups: flags 0..3 are ready and 4..7 busy, for channels 1..4.
    const WordFlags lamps = settings.Flags(26);
    for (int i = 0; i < 4; ++i) {
        s.ChannelReady[i] = lamps[i];
        s.ChannelBusy[i] = lamps[4 + i];
    }
    for (int step = 0; step < 10; ++step) {
        s.TuningPowers[step] = settings.Word(30 + step);
        s.TuningRates[step] = settings.Word(40 + step);
    }
    return 0;
}

// These five words go to the same places as words 60..64 in ReadMonitor, but are numbered from 0
// because this request starts at them. ReleaseResetFlag is not among them and stays as ReadMonitor
// left it.
int16_t Controller::ReadStatusFlags() {
    std::string text;
    if (!Exchange(BuildReadStatusFlags(), &text)) {
        return -1;
    }
    const Reply flags(text);
    StoreFlags(snapshot_.StatusFlags, 0, flags.Flags(0));
    StoreFlags(snapshot_.StatusFlags, 16, flags.Flags(1));
    StoreFlags(snapshot_.WarnFlags, 0, flags.Flags(2));
    StoreFlags(snapshot_.ErrorFlags, 0, flags.Flags(3));
    StoreFlags(snapshot_.ErrorFlags, 16, flags.Flags(4));
    return 0;
}

// ---- Settings and patterns -------------------------------------------------------------------

int16_t Controller::ReadActiveType(int16_t& type) {
    std::string text;
    if (!Exchange(BuildReadActiveType(), &text)) {
        return -1;
    }
    type = Reply(text).Word(0);
    return 0;
}

int16_t Controller::ReadGeneralSettings(int16_t& temp, int16_t& output,
                                        std::span<int16_t> switches) {
    // Checked before anything is sent, so a list that is too short costs no exchange and leaves
    // the outputs alone.
    if (switches.size() < 12) {
        return Fail(ControllerError::BadRequest);
    }
    std::string text;
    if (!Exchange(BuildReadSettingsBlock(), &text)) {
        return -1;
    }
    const Reply reply(text);
    temp = reply.Word(2);
    output = reply.Word(0);
    const int16_t mask = reply.Word(1);
    for (int i = 0; i < 12; ++i) {
        // Bit i is switch i: a mask of 5 (binary 101) sets entries 0 and 2 to 1 and the other ten
        // to 0. Bits 12..15 are ignored.
        switches[i] = (mask & (1 << i)) != 0 ? 1 : 0;
    }
    return 0;
}

int16_t Controller::ReadReplaceTimes(std::span<int32_t> times) {
    if (times.size() < 4) {
        return Fail(ControllerError::BadRequest);
    }
    std::string text;
    // The replacement times share the block that ReadGeneralSettings reads, as longs at words 10,
    // 12, 14 and 16. Calling both therefore requests the block twice.
    if (!Exchange(BuildReadSettingsBlock(), &text)) {
        return -1;
    }
    const Reply reply(text);
    for (int i = 0; i < 4; ++i) {
        times[i] = reply.Long(10 + 2 * i);
    }
    return 0;
}

int16_t Controller::ReadAccumTimes(std::span<int32_t> times) {
    if (times.size() < 4) {
        return Fail(ControllerError::BadRequest);
    }
    std::string text;
    if (!Exchange(BuildReadAccumTimes(), &text)) {
        return -1;
    }
    const Reply reply(text);
    for (int i = 0; i < 4; ++i) {
        times[i] = reply.Long(2 * i);
    }
    return 0;
}

int16_t Controller::ReadPattern(int type, int channel, std::span<int16_t> powers,
                                std::span<int16_t> times) {
    // Both lists need ten entries even for TYPE 0, which fills just the first.
    if (powers.size() < 10 || times.size() < 10) {
        return Fail(ControllerError::BadRequest);
    }
    std::string text;
    if (!Exchange(BuildReadPattern(type, channel), &text)) {
        return -1;
    }
    const Reply reply(text);
    const int steps = type == 0 ? 1 : 10;
    for (int i = 0; i < steps; ++i) {
        // Power and time alternate in the reply: the third step (i = 2) has its power in word 4
        // and its time in word 5.
        powers[i] = reply.Word(2 * i);
        times[i] = reply.Word(2 * i + 1);
    }
    return 0;
}

int16_t Controller::WriteTypeSelect(int type) {
    return Send({BuildWriteTypeSelect(type)});
}
int16_t Controller::ApplyTypeSelect() {
    return Send({BuildApplyTypeSelect(true)});
}

// Three separate requests, so a failure at the output mode leaves the temperature unit already
// written and the buzzer mask unsent.
int16_t Controller::WriteGeneralSettings(int temp, int output, std::span<const int16_t> switches) {
    return Send(
        {BuildWriteTempUnit(temp), BuildWriteOutputMode(output), BuildWriteBuzzerMask(switches)});
}

int16_t Controller::ApplyGeneralSettings() {
    return Send({BuildApplyGeneralSettings(true)});
}

int16_t Controller::WriteReplaceTimes(std::span<const int32_t> times) {
    return Send({BuildWriteReplaceTimes(times)});
}

int16_t Controller::ApplyReplaceTimes() {
    return Send({BuildApplyReplaceTimes(true)});
}

int16_t Controller::WriteAccumTimes(std::span<const int32_t> times) {
    return Send({BuildWriteAccumTimes(times)});
}

int16_t Controller::ApplyAccumTimes() {
    return Send({BuildApplyAccumTimes(true)});
}
int16_t Controller::WriteDisplayMode(int index) {
    return Send({BuildWriteDisplayMode(index)});
}

int16_t Controller::WritePattern(int type, int channel, std::span<const int16_t> powers,
                                 std::span<const int16_t> times) {
    return Send({BuildWritePattern(type, channel, powers, times)});
}

int16_t Controller::ApplyPattern(int type) {
    return Send({BuildApplyPattern(type, true)});
}

// ---- Operator commands -----------------------------------------------------------------------

// A start line starts on a rising edge: 0, then 1. Writing 0 alone stops.
int16_t Controller::StartChannel(int channel) {
    return Send({BuildWriteChannelStart(channel, false), BuildWriteChannelStart(channel, true)});
}

int16_t Controller::StopChannel(int channel) {
    return Send({BuildWriteChannelStart(channel, false)});
}

// Sends a stop request of its own, whereas StopAll lowers the line that StartAll raises.
int16_t Controller::SendStop() {
    return Send({BuildWriteStop(true)});
}

// The same rising edge as for one channel: a line left at 1 would give no edge without the leading
// 0. If the 0 fails, the 1 is not sent.
int16_t Controller::StartAll() {
    return Send({BuildWriteStartAll(false), BuildWriteStartAll(true)});
}

int16_t Controller::StopAll() {
    return Send({BuildWriteStartAll(false)});
}
int16_t Controller::ResetErrors() {
    return Send({BuildWriteReset(true)});
}

int16_t Controller::ReleaseControl() {
    // All three must be accepted before the reset is considered; a failure returns with the
    // remaining ones unsent.
    if (Send({BuildWriteCheckMode(false), BuildWriteTuningSelect(false),
              BuildWriteCheckSelect(false)}) != 0) {
        return -1;
    }
    // The controller asks for a reset on leaving UV check work through this flag of the last
    // status read; only the exact value 1 counts.
    if (snapshot_.ReleaseResetFlag == 1) {
        return Send({BuildWriteReset(true)});
    }
    return 0;
}

int16_t Controller::EnterCheckMode() {
    return Send({BuildWriteCheckMode(true)});
}

// Turns the other selection off first, so the two are not on together between the requests. If the
// first request fails, the new selection is not sent. SelectTuning mirrors this order.
int16_t Controller::SelectCheck() {
    return Send({BuildWriteTuningSelect(false), BuildWriteCheckSelect(true)});
}

int16_t Controller::SelectTuning() {
    return Send({BuildWriteCheckSelect(false), BuildWriteTuningSelect(true)});
}

int16_t Controller::WriteCheckRange(bool low) {
    return Send({BuildWriteCheckRange(low)});
}

int16_t Controller::WriteCheckRates(std::span<const int16_t> rates) {
    return Send({BuildWriteCheckRates(rates)});
}

int16_t Controller::WriteTuningTargets(std::span<const int16_t> targets, int type) {
    if (type != 0) {
        return Send({BuildWriteTuningTargets(targets)});
    }
    // TYPE 0 has a single step with a register of its own.
    if (targets.empty()) {
        // targets[0] must not be read from an empty list, so this fails before a request is built.
        return Fail(ControllerError::BadRequest);
    }
    return Send({BuildWriteTuningTarget0(targets[0])});
}

int16_t Controller::ApplyTuningTargets(int type) {
    // Each kind of target has its own apply request, so `type` must be the one given to
    // WriteTuningTargets; otherwise the apply goes to the other register.
    return Send({type != 0 ? BuildApplyTuningTargets(true) : BuildApplyTuningTarget0(true)});
}

int16_t Controller::WriteChannelSelect(int16_t s1, int16_t s2, int16_t s3, int16_t s4) {
    return Send({BuildWriteChannelSelect(s1, s2, s3, s4)});
}

int16_t Controller::ApplyChannelSelect() {
    return Send({BuildApplyChannelSelect(true)});
}

int16_t Controller::WriteInterlockSwitch(bool on) {
    return Send({BuildWriteInterlockSwitch(on)});
}

int16_t Controller::ApplyInterlock() {
    return Send({BuildApplyInterlock(true)});
}

} // namespace kt70
