#include "TrendWindow.h"

#include "Localization.h"
#include "UiKit.h"
#include "model/Language.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kt70 {
namespace {

// Designed sizes, in twips.
constexpr int kWidth = 13500;
constexpr int kHeight = 9600;
constexpr int kMargin = 120;

// Keys of the language file.
constexpr const char* kTitleKey = "8540";
constexpr const char* kPowerAxisKey = "8541";
constexpr const char* kCelsiusAxisKey = "8542";
constexpr const char* kFahrenheitAxisKey = "8543";
constexpr const char* kTimeAxisKey = "8544";
constexpr const char* kSpanKey = "8545";
constexpr const char* kPauseKey = "8549";
struct SpanChoice {
    const char* key;
    int minutes;
};
constexpr SpanChoice kSpans[] = {{"8546", 1}, {"8547", 10}, {"8548", 60}};
constexpr const char* kChannelKeys[] = {"8550", "8551", "8552", "8553"};
constexpr const char* kChosenOfflineKey = "8554";

// The lines: 2 pixels wide; dashes in widths of the pen, of one period of 12 (see ChannelPen).
constexpr qreal kLineWidth = 2;
constexpr qreal kDashPeriod = 12;

QString Lookup(const LanguageFile& language, const char* key) {
    return QString::fromStdString(language.LookupText(key));
}

QDateTime LocalTime(WallClock::time_point time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// Whatever traces of a chart took a new series now lie over the others: the channels above the
// lowest of them are put back on top, in order, so CH4 is always drawn last.
void Restack(const std::array<std::unique_ptr<TrendTrace>, 4>& traces, size_t lowestGrown) {
    for (size_t ch = lowestGrown + 1; ch < traces.size(); ++ch) {
        traces[ch]->Raise();
    }
}

} // namespace

QPen ChannelPen(size_t channel) {
    QPen pen(kChannelColours.at(channel));
    pen.setWidthF(kLineWidth);
    // Flat ends: square ones would lengthen every dash by a width and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    if (channel > 0) {
        const qreal dash = kDashPeriod * static_cast<qreal>(4 - channel) / 4;
        pen.setDashPattern({dash, kDashPeriod - dash});
    }
    return pen;
}

frmTrend::frmTrend(QWidget* owner, const LanguageFile& language, Clock clock)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowMinMaxButtonsHint),
      language_(language), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("frmTrend"));
    ui::SetTag(this, QString::fromLatin1(kTitleKey));

    lblSpan = ui::Place(new QLabel(this), "lblSpan", -1, QString::fromLatin1(kSpanKey), QRect());
    cboSpan = ui::Place(new QComboBox(this), "cboSpan", -1, QString(), QRect());
    for (const SpanChoice& span : kSpans) {
        cboSpan->addItem(Lookup(language, span.key), span.minutes);
    }
    btnPause =
        ui::Place(new QPushButton(this), "btnPause", -1, QString::fromLatin1(kPauseKey), QRect());
    btnPause->setCheckable(true);

    chtPower = MakeChart("chtPower", axsPowerTime, axsPower);
    chtTemperature = MakeChart("chtTemperature", axsTemperatureTime, axsTemperature);
    axsPower->setRange(0, 100);
    axsPower->setTickCount(6);
    axsPower->setLabelFormat(QStringLiteral("%d"));
    axsPower->setTitleText(Lookup(language, kPowerAxisKey));
    axsTemperature->setLabelFormat(QStringLiteral("%.0f"));
    axsTemperature->setTitleText(Lookup(language, kCelsiusAxisKey));
    axsTemperatureTime->setTitleText(Lookup(language, kTimeAxisKey));
    powerBands_ = std::make_unique<TrendBands>(*chtPower->chart());
    temperatureBands_ = std::make_unique<TrendBands>(*chtTemperature->chart());
    for (size_t ch = 0; ch < 4; ++ch) {
        const QString name = Lookup(language, kChannelKeys[ch]);
        power_[ch] = std::make_unique<TrendTrace>(*chtPower->chart(), *axsPowerTime, *axsPower,
                                                  ChannelPen(ch), name);
        temperature_[ch] = std::make_unique<TrendTrace>(
            *chtTemperature->chart(), *axsTemperatureTime, *axsTemperature, ChannelPen(ch), name);
    }

    auto* controls = new QHBoxLayout;
    controls->addWidget(lblSpan);
    controls->addWidget(cboSpan);
    controls->addStretch(1);
    controls->addWidget(btnPause);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin), ui::Px(kMargin));
    layout->addLayout(controls);
    layout->addWidget(chtPower, 1);
    layout->addWidget(chtTemperature, 1);

    setWindowTitle(QStringLiteral("BrivonKT70"));
    ApplyLanguage(this, language);
    // The charts are no widgets of their own: their texts take the window's font as well.
    for (QChartView* view : {chtPower, chtTemperature}) {
        view->chart()->legend()->setFont(font());
        for (QAbstractAxis* axis : view->chart()->axes()) {
            axis->setTitleFont(font());
            axis->setLabelsFont(font());
        }
    }
    resize(ui::Px(kWidth), ui::Px(kHeight));

    redraw_.setSingleShot(true);
    redraw_.setInterval(0);
    connect(&redraw_, &QTimer::timeout, this, &frmTrend::Redraw);
    offline_.setSingleShot(true);
    connect(&offline_, &QTimer::timeout, this, &frmTrend::RedrawIfLive);
    connect(cboSpan, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible()) {
            Redraw();
        }
    });
    connect(btnPause, &QPushButton::toggled, this, &frmTrend::SetPaused);
    Redraw();
}

frmTrend::~frmTrend() = default;

QChartView* frmTrend::MakeChart(const char* name, QDateTimeAxis*& time, QValueAxis*& value) {
    auto* chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignRight);
    time = new QDateTimeAxis(chart);
    value = new QValueAxis(chart);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(value, Qt::AlignLeft);
    auto* view = ui::Place(new QChartView(chart, this), name, -1, QString(), QRect());
    // Without antialiasing: it would nearly double the time a tick's drawing takes.
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMinimumHeight(ui::Px(3000));
    return view;
}

void frmTrend::Append(WallClock::time_point time, const MonitorSnapshot& snapshot) {
    // The first status read after a stretch offline ends its band: shown at once.
    const bool backOnline = buffer_.IsOffline();
    buffer_.Add(TrendSampleOf(time, snapshot));
    // The lines are thinned to buckets of the span: a sample that does not reach the next bucket
    // changes the picture by less than that, and waits for the drawing that does.
    const bool due = backOnline || !drawnTo_ || time < *drawnTo_ ||
                     time - *drawnTo_ >= WallClock::duration(Span()) / kBuckets;
    if (due && isVisible() && !Paused()) {
        redraw_.start();
    }
}

void frmTrend::WentOffline(WallClock::time_point time, const QString& reason) {
    const bool wasOffline = buffer_.IsOffline();
    buffer_.AddOffline(time, reason.toStdString());
    if (!wasOffline && isVisible() && !Paused()) {
        redraw_.start();
    }
}

QString frmTrend::ChosenOfflineReason() const {
    return Lookup(language_, kChosenOfflineKey);
}

WallClock::duration frmTrend::DrawingStep() const {
    return std::max<WallClock::duration>(WallClock::duration(Span()) / kBuckets,
                                         TrendBuffer::kTick);
}

void frmTrend::RedrawIfLive() {
    if (isVisible() && !Paused()) {
        Redraw();
    }
}

std::chrono::minutes frmTrend::Span() const {
    return std::chrono::minutes(cboSpan->currentData().toInt());
}

void frmTrend::SetSpan(std::chrono::minutes span) {
    const int index = cboSpan->findData(static_cast<int>(span.count()));
    if (index >= 0) {
        cboSpan->setCurrentIndex(index);
    }
}

bool frmTrend::Paused() const {
    return btnPause->isChecked();
}

void frmTrend::SetPaused(bool paused) {
    if (btnPause->isChecked() != paused) {
        btnPause->setChecked(paused); // comes back here through toggled
        return;
    }
    if (paused) {
        redraw_.stop();
        offline_.stop();
        pausedAt_ = End();
    } else {
        pausedAt_.reset();
        if (isVisible()) {
            Redraw();
        }
    }
}

WallClock::time_point frmTrend::End() const {
    if (pausedAt_) {
        return *pausedAt_;
    }
    if (buffer_.IsOffline()) {
        // The present; a clock behind the mark (set back) does not hide the mark. No sample is
        // newer than the mark.
        return std::max(clock_(), buffer_.Offline().back().from);
    }
    return buffer_.Empty() ? clock_() : buffer_.Newest().time;
}

void frmTrend::Redraw() {
    redraw_.stop();
    const WallClock::time_point to = End();
    if (!buffer_.Empty()) {
        drawnTo_ = to;
    }
    const WallClock::time_point from = to - Span();
    // Labels every 10 s, 2 min or 10 min.
    const bool hour = Span() >= std::chrono::minutes(60);
    const int ticks = Span() == std::chrono::minutes(10) ? 6 : 7;
    for (QDateTimeAxis* axis : {axsPowerTime, axsTemperatureTime}) {
        axis->setFormat(hour ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
        axis->setTickCount(ticks);
        axis->setRange(LocalTime(from), LocalTime(to));
    }

    // Every temperature in the scale of the newest sample shown: older samples counted in the
    // other scale are converted, so the axis has one unit.
    const TemperatureScale scale = TrendScaleAt(buffer_, to);
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;
    size_t powerGrown = 4;
    size_t temperatureGrown = 4;
    for (size_t ch = 0; ch < 4; ++ch) {
        if (power_[ch]->Show(TrendRuns(buffer_, ch, TrendQuantity::Rate, from, to, kBuckets))) {
            powerGrown = std::min(powerGrown, ch);
        }
        const std::vector<TrendRun> runs =
            TrendRuns(buffer_, ch, TrendQuantity::Temperature, from, to, kBuckets, scale);
        for (const TrendRun& run : runs) {
            for (const TrendPoint& p : run) {
                lowest = std::min(lowest, p.value);
                highest = std::max(highest, p.value);
            }
        }
        if (temperature_[ch]->Show(runs)) {
            temperatureGrown = std::min(temperatureGrown, ch);
        }
    }
    Restack(power_, powerGrown);
    Restack(temperature_, temperatureGrown);

    // The axis is set only when it changes: setting it lays the chart out again.
    const TrendAxisRange range = TrendTemperatureRange(scale, lowest, highest);
    if (axsTemperature->min() != range.lowest || axsTemperature->max() != range.highest) {
        axsTemperature->setRange(range.lowest, range.highest);
    }
    if (axsTemperature->tickCount() != range.Ticks()) {
        axsTemperature->setTickCount(range.Ticks());
    }
    axsTemperature->setTitleText(Lookup(
        language_, scale == TemperatureScale::Fahrenheit ? kFahrenheitAxisKey : kCelsiusAxisKey));

    const std::vector<TrendBand> bands = TrendOfflineBands(buffer_, from, to);
    powerBands_->Show(bands, from, to);
    temperatureBands_->Show(bands, from, to);
    // While offline no status read brings the next drawing: the present time does.
    if (buffer_.IsOffline() && !pausedAt_ && isVisible()) {
        offline_.start(std::chrono::duration_cast<std::chrono::milliseconds>(DrawingStep()));
    } else {
        offline_.stop();
    }
}

void frmTrend::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!Paused()) {
        Redraw();
    }
}

} // namespace kt70
