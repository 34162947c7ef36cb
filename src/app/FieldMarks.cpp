/*
 * Compares the WorkingSet with the DeviceBaseline and colours the fields that differ. MarkFields
 * and MarkSteps walk the controls of their pages and pass each result to MarkEdited, which changes
 * a field only when its mark changes. The mark is kept on the widget as a property, with no list
 * beside it. The comparisons use the model, so an edit shows up only once it is in the WorkingSet.
 */
#include "FieldMarks.h"

#include "PatternPage.h"
#include "SettingsPage.h"

#include "MainWindow.h"
#include "model/ParameterSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace kt70 {
namespace marks {

namespace {
constexpr const char* kProperty = "edited";
} // namespace

void MarkEdited(QWidget* field, bool edited) {
    // Skips fields already in the wanted state, so a pass over a whole page sets palettes only
    // where something changed. A field never marked has no such property, which reads as false.
    if (field == nullptr || IsMarkedEdited(field) == edited) {
        return;
    }
    field->setProperty(kProperty, edited);
    // The plain colour is taken from the application's palette for this kind of widget, since the
    // field's own may already hold the yellow.
    const QPalette standard = QApplication::palette(field);
    QPalette palette = field->palette();
    // A box shows its text on Base; an option or check box on the Window it fills.
    const bool button = qobject_cast<QAbstractButton*>(field) != nullptr;
    const QPalette::ColorRole role = button ? QPalette::Window : QPalette::Base;
    palette.setBrush(role, edited ? QBrush(kEdited) : standard.brush(role));
    field->setPalette(palette);
    // A button does not fill its background by itself, so the filling is switched on with the mark
    // and off with it.
    if (button) {
        field->setAutoFillBackground(edited);
    }
}

bool IsMarkedEdited(const QWidget* field) {
    return field != nullptr && field->property(kProperty).toBool();
}

} // namespace marks

// ---- The settings page -----------------------------------------------------------------------

void SettingsPage::MarkFields() {
    const ParameterSet& set = model_.WorkingSet;
    const ParameterSet& base = model_.DeviceBaseline;
    marks::MarkEdited(cmbType, set.Type != base.Type);
    // The option chosen carries the mark; the one left is plain.
    for (int k = 0; k < 2; ++k) {
        // isChecked reads the control and not the set, so the options must already show the
        // WorkingSet when this runs.
        marks::MarkEdited(optTemp[k], set.Temp != base.Temp && optTemp[k]->isChecked());
        marks::MarkEdited(optOutput[k], set.Output != base.Output && optOutput[k]->isChecked());
    }
    for (int i = 0; i < kBuzzers; ++i) {
        marks::MarkEdited(chkBZ[i], set.BZ[i] != base.BZ[i]);
    }
    for (int i = 0; i < kLeds; ++i) {
        marks::MarkEdited(txtWarnSet[i], !(set.WarnSet[i] == base.WarnSet[i]));
        marks::MarkEdited(txtAllTime[i], !(set.AllTime[i] == base.AllTime[i]));
    }
}

// ---- The pattern page ------------------------------------------------------------------------

void PatternPage::MarkSteps() {
    // Covers the selected type and channel only; the same boxes serve the others, so the marks
    // hold until the selection changes.
    const ParameterModel& model = host_.Model();
    const int type = SelectedType();
    const int ch = SelectedChannel();
    const auto& rates = model.WorkingSet.PRate[type][ch];
    const auto& times = model.WorkingSet.PTime[type][ch];
    const auto& baseRates = model.DeviceBaseline.PRate[type][ch];
    const auto& baseTimes = model.DeviceBaseline.PTime[type][ch];
    for (int i = 0; i < kSteps; ++i) {
        // TYPE 0 shows its single step only.
        const bool shown = type != 0 || i == 0;
        // A step that is not shown is passed as false, which also clears a mark left from another
        // type: with TYPE 0, every box from index 1 on turns plain.
        marks::MarkEdited(txtPRate[i], shown && rates[i] != baseRates[i]);
        marks::MarkEdited(txtPTime[i], shown && !(times[i] == baseTimes[i]));
    }
}

} // namespace kt70
