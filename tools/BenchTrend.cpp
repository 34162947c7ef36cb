// kt70-bench-trend [--span MINUTES] [--samples N] [LANGUAGE_FILE]
//
// An hour of status reads (7200 ticks of 500 ms, stamped as if they came at that pace) fed into a
// shown trend window at full speed, the event loop run after each one so that the window draws
// and paints as it does once per tick. Prints the CPU time per sample (user and system, from
// getrusage), the share of a core that makes at one sample every 500 ms, the growth of resident
// memory over the hour (from /proc/self/statm), the bytes of the trend's samples and the points
// of one line. Run it offscreen: QT_QPA_PLATFORM=offscreen.

#include "Localization.h"
#include "ProcStatus.h"
#include "TrendWindow.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kt70::tools::CpuSeconds;
using kt70::tools::ResidentKiB;

// A status read of the n-th tick: two channels irradiating at stepped power and warming, one
// idle, one unplugged now and then.
kt70::MonitorSnapshot Reading(int n) {
    kt70::MonitorSnapshot s;
    for (size_t ch = 0; ch < 4; ++ch) {
        s.StatusFlags[kt70::snapshot_flag::kConnected + ch] = 1;
    }
    s.Rate[0] = static_cast<int16_t>(20 * ((n / 600) % 6));
    s.Rate[1] = static_cast<int16_t>(n % 1200 < 600 ? 60 : 30);
    for (size_t ch = 0; ch < 4; ++ch) {
        const double wave = std::sin(n / 40.0 + static_cast<double>(ch));
        s.Temperature[ch] = static_cast<int16_t>(250 + 3 * s.Rate[ch] + 5 * wave);
    }
    if ((n / 300) % 4 == 3) {
        s.StatusFlags[kt70::snapshot_flag::kConnected + 3] = 0;
    }
    return s;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int spanMinutes = 60;
    int samples = 7200;
    std::string languagePath = KT70_LANGUAGE_FILE;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--span" && i + 1 < argc) {
            spanMinutes = std::atoi(argv[++i]);
        } else if (option == "--samples" && i + 1 < argc) {
            samples = std::atoi(argv[++i]);
        } else {
            languagePath = option;
        }
    }
    if (samples <= 0) {
        std::fprintf(stderr, "usage: %s [--span 1|10|60] [--samples N] [LANGUAGE_FILE]\n", argv[0]);
        return 2;
    }

    kt70::InstallFontSubstitutions();
    kt70::ui::ApplyConsolePalette();
    const kt70::LanguageFile language(languagePath);
    kt70::InstallLanguageFont(language);
    kt70::frmTrend window(nullptr, language);
    window.SetSpan(std::chrono::minutes(spanMinutes));
    window.show();
    QApplication::processEvents();

    const kt70::WallClock::time_point start = kt70::WallClock::now();
    const long residentBefore = ResidentKiB();
    const double cpuBefore = CpuSeconds();
    for (int n = 0; n < samples; ++n) {
        window.Append(start + n * kt70::TrendBuffer::kTick, Reading(n));
        QApplication::processEvents();
    }
    const double cpu = CpuSeconds() - cpuBefore;
    const long residentAfter = ResidentKiB();

    const double perSample = cpu / samples;
    const double tickSeconds = std::chrono::duration<double>(kt70::TrendBuffer::kTick).count();
    std::printf("trend platform=%s span_min=%d samples=%d cpu_s=%.3f cpu_us_per_sample=%.1f "
                "core_percent_at_tick=%.3f rss_before_kib=%ld rss_growth_kib=%ld "
                "buffer_samples=%zu buffer_bytes=%zu points_ch1_power=%lld\n",
                qPrintable(QGuiApplication::platformName()), spanMinutes, samples, cpu,
                perSample * 1e6, 100.0 * perSample / tickSeconds, residentBefore,
                residentAfter - residentBefore, window.Buffer().Size(), window.Buffer().Bytes(),
                static_cast<long long>(window.PowerTrace(0).PointCount()));
    return 0;
}
