#pragma once

#include "QuietScope.h"

#include <QFrame>

#include <array>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kt70 {

class frmMain;
class PatternBarGraph;

/// The pattern page's controls, by their names.
/// Only the page sets them; the tests and the tools look at them through Ui().
struct PatternControls {
    QLabel* lblPatternSet = nullptr;
    QComboBox* cmbTypeSet = nullptr;
    QComboBox* cmbCHSet = nullptr;
    std::array<QLineEdit*, 10> txtPRate{};
    std::array<QLineEdit*, 10> txtPTime{};
    QWidget* shpGurahuBack = nullptr;     ///< the graph's frame: 100 % high, zero at its foot
    std::array<QWidget*, 10> shpGurahu{}; ///< the bars, STEP1 at the left
    QPushButton* btnCopy = nullptr;
    QPushButton* btnPaste = nullptr;
    QPushButton* btnPRead = nullptr;  ///< btnPRead(0)
    QPushButton* btnPWrite = nullptr; ///< btnPWrite(0)
    QPushButton* btnCancel = nullptr; ///< btnCancel(4)
};

/// The pattern page Frame(2) "TYPE設定": one pattern (TYPE 0..7, CH1..CH4) as ten steps of UV
/// power and time, a bar graph of the powers and a one-pattern clipboard.
class PatternPage : public QFrame, private PatternControls {
    Q_OBJECT
public:
    PatternPage(frmMain& host, QWidget* parent);

    /// The page's controls, to look at.
    const PatternControls& Ui() const { return *this; }

    /// The selected pattern of the WorkingSet into the boxes and the bar graph.
    void PatternToCtl();
    /// The boxes into the selected pattern of the WorkingSet, without range checks.
    void CtlToPattern();
    /// The TYPE list offers 0..lastType, the CH list CH1..CH4, filled without the lists' own
    /// reactions.
    void FillSelectionLists(int lastType);
    /// Selects TYPE 0 and CH1 without the lists' own reactions (the window's reset).
    void SelectFirstPattern();
    /// The selection, clamped: TYPE 0..15, CH index 0..3.
    int SelectedType() const;
    int SelectedChannel() const;
    /// Marks lblPatternSet by the comparison of the selected pattern with the DeviceBaseline,
    /// and each step's boxes whose value differs from it.
    void MarkPattern();

private:
    /// One whole pattern, as Copy takes it and Paste puts it back.
    struct CopiedPattern {
        std::array<int16_t, 10> rates{};
        std::array<float, 10> times{};
    };

    void BuildSelection();
    void BuildSteps();
    void BuildGraph();
    void BuildButtons();
    /// Every reaction of the page's controls is wired here.
    void Connect();

    // Reactions of the page's controls.
    void cmbPatternClick();
    void txtPRateChange();
    void txtPTimeChange();
    void txtLostFocus(const QWidget* box);
    void btnCopyClick();
    void btnPasteClick();
    void btnCancelClick();
    void btnPReadClick();
    void btnPWriteClick();

    /// Marks the boxes of the steps that differ from the DeviceBaseline (FieldMarks.cpp).
    void MarkSteps();
    /// The boxes into the WorkingSet, normalised, shown again and marked.
    void EditCycle();
    // The steps of the two transfers; false sends the click into its failure path.
    bool ReadSelectedPattern();
    bool WriteSelectedPattern();

    frmMain& host_;
    PatternBarGraph* picGurahu_ = nullptr;
    // Suppress flags: while raised, the reactions of the lists (selection) and of the power and
    // time boxes (their text changes) do nothing, because the page itself is setting them.
    QuietFlag selectingPattern_;
    QuietFlag fillingRates_;
    QuietFlag fillingTimes_;
    // The pattern clipboard: empty until the first Copy, then kept for the rest of the run.
    std::optional<CopiedPattern> clipboard_;
};

} // namespace kt70
