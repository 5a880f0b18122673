/*
 * Shows a mower choice as a form of text fields and boxes and hands the edited choice back as
 * typed. The constructor fills the form from the current choice, then each edit reads the whole
 * form again and passes it to the check callback, whose answer is shown as the error and decides
 * whether OK is offered. OK hands the same choice to the apply callback, and the dialog closes
 * only when that returns an empty message. Picking the station on the lawn closes it with a result
 * code of its own, without applying anything.
 */
#include "ui/mowerdialog.h"

#include "runs/settings.h"

#include "ui_mowerdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The strategy box lists the strategies in their order.
int indexOf(Strategy strategy)
{
    // The strategy has to be in Strategies: the search has no other end.
    int index = 0;
    while (Strategies[index] != strategy)
        ++index;
    return index;
}

} // namespace

// The order matters: captions first, since showError matches messages against them, then the
// values, then the connections, so that filling the form does not run a check for each field.
MowerDialog::MowerDialog(const MowerChoice& current, Apply apply, Check check, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::MowerDialog>()), apply_(std::move(apply)),
      check_(std::move(check))
{
    ui->setupUi(this);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("LabelError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->hide();
    // Inserting at the button box's own index pushes the box down, so the message stands just
    // above the buttons.
    ui->DialogLayout->insertWidget(ui->DialogLayout->indexOf(ui->ButtonBox), error_);
    // The captions are the settings table's, as the messages name them.
    const std::pair<QLabel*, ESetupError::Field> captions[] = {
        {ui->LabelCutWidth, ESetupError::Field::CutWidth},
        {ui->LabelBodyWidth, ESetupError::Field::BodyWidth},
        {ui->LabelLaneAngle, ESetupError::Field::LaneAngle},
        {ui->LabelBatteryRun, ESetupError::Field::BatteryRun},
        {ui->LabelBatteryCharge, ESetupError::Field::BatteryCharge},
        {ui->LabelTurnTime, ESetupError::Field::TurnTime},
        {ui->LabelSlopeDrift, ESetupError::Field::SlopeDrift},
        {ui->LabelStation, ESetupError::Field::Station},
        {ui->LabelHours, ESetupError::Field::Hours},
        {ui->LabelGrowth, ESetupError::Field::Growth},
        {ui->LabelTolerance, ESetupError::Field::Tolerance},
        {ui->LabelKeep, ESetupError::Field::Keep},
        {ui->LabelLaneOverlap, ESetupError::Field::LaneOverlap},
        {ui->LabelStartDay, ESetupError::Field::StartDay},
        {ui->LabelWayHome, ESetupError::Field::WayHome},
        {ui->LabelGuide, ESetupError::Field::Guide},
        {ui->LabelStartPoints, ESetupError::Field::StartPoints},
    };
    // A string_view need not end in a null character, so its length goes along.
    const auto setCaption = [](QLabel* label, std::string_view caption) {
        label->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    };
    for (const auto& [label, field] : captions)
        setCaption(label, settingOfField(field)->label);
    // Rows that share a core field with another.
    setCaption(ui->LabelBoundaryDirection, settingOfKey("boundary_direction")->label);
    setCaption(ui->LabelGuideCorridor, settingOfKey("guide_corridor")->label);
    // This index, like the one choice() reads back, counts in Strategies, so the box's entries
    // must keep that order.
    ui->ComboStrategy->setCurrentIndex(indexOf(current.strategy));
    ui->EditCutWidth->setText(current.cutWidth);
    ui->EditBodyWidth->setText(current.bodyWidth);
    ui->EditLaneAngle->setText(current.laneAngleDegrees);
    ui->EditBatteryRun->setText(current.batteryRun);
    ui->EditBatteryCharge->setText(current.batteryCharge);
    ui->EditTurnTime->setText(current.turnTime);
    ui->EditSlopeDrift->setText(current.slopeDrift);
    ui->CheckEdgePass->setChecked(current.edgePass);
    ui->EditStation->setText(current.station);
    ui->EditHours->setText(current.hours);
    ui->EditGrowth->setText(current.growth);
    ui->EditTolerance->setText(current.tolerance);
    ui->EditKeep->setText(current.keepPercent);
    ui->EditLaneOverlap->setText(current.laneOverlap);
    ui->ComboStartDay->setCurrentIndex(current.startDay);
    // The box's entries must follow the values of WayHome from 0, because choice() casts the index
    // straight back.
    ui->ComboWayHome->setCurrentIndex(static_cast<int>(current.wayHome));
    ui->ComboBoundaryDirection->setCurrentIndex(current.boundaryLawnOnTheLeft ? 1 : 0);
    ui->EditGuide->setText(current.guide);
    ui->EditGuideCorridor->setText(current.guideCorridor);
    ui->EditStartPoints->setText(current.startPoints);
    // Nothing is connected yet, and a box set to the index it already has would signal nothing, so
    // the enabled states are set by hand here.
    strategyChanged();
    wayHomeChanged();
    connect(ui->ComboStrategy, &QComboBox::currentIndexChanged, this,
            &MowerDialog::strategyChanged);
    connect(ui->ButtonBox, &QDialogButtonBox::accepted, this, &MowerDialog::accept);
    connect(ui->ButtonBox, &QDialogButtonBox::rejected, this, &MowerDialog::reject);
    // A modal dialog cannot stay open while the lawn takes the click: it
    // closes, and whoever opened it opens it again.
    connect(ui->ButtonPickStation, &QPushButton::clicked, this, [this] { done(PickStation); });
    // Enter in any field presses OK.
    ui->ButtonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    // Found by type, so a field added to the form is checked without being listed here; choice()
    // still has to read it.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, &MowerDialog::recheck);
    connect(ui->ComboWayHome, &QComboBox::currentIndexChanged, this, &MowerDialog::wayHomeChanged);
    for (QComboBox* combo : findChildren<QComboBox*>())
        connect(combo, &QComboBox::currentIndexChanged, this, &MowerDialog::recheck);
    connect(ui->CheckEdgePass, &QCheckBox::toggled, this, &MowerDialog::recheck);
    // A current choice that does not pass is marked, and OK disabled, from the start.
    recheck();
    ui->ComboStrategy->setFocus();
}

// Defined here, where ui_mowerdialog.h makes the type complete that the unique_ptr deletes.
MowerDialog::~MowerDialog() = default;

// Nothing is parsed, and disabled fields are read too: a lane angle typed before switching to
// another strategy stays in the choice.
MowerChoice MowerDialog::choice() const
{
    MowerChoice c;
    // Needs a selected entry: with none the index would be -1.
    c.strategy = Strategies[ui->ComboStrategy->currentIndex()];
    c.cutWidth = ui->EditCutWidth->text();
    c.bodyWidth = ui->EditBodyWidth->text();
    c.laneAngleDegrees = ui->EditLaneAngle->text();
    c.batteryRun = ui->EditBatteryRun->text();
    c.batteryCharge = ui->EditBatteryCharge->text();
    c.turnTime = ui->EditTurnTime->text();
    c.slopeDrift = ui->EditSlopeDrift->text();
    c.edgePass = ui->CheckEdgePass->isChecked();
    c.station = ui->EditStation->text();
    c.hours = ui->EditHours->text();
    c.growth = ui->EditGrowth->text();
    c.tolerance = ui->EditTolerance->text();
    c.keepPercent = ui->EditKeep->text();
    c.laneOverlap = ui->EditLaneOverlap->text();
    c.startDay = ui->ComboStartDay->currentIndex();
    c.wayHome = static_cast<WayHome>(ui->ComboWayHome->currentIndex());
    c.boundaryLawnOnTheLeft = ui->ComboBoundaryDirection->currentIndex() == 1;
    c.guide = ui->EditGuide->text();
    c.guideCorridor = ui->EditGuideCorridor->text();
    c.startPoints = ui->EditStartPoints->text();
    return c;
}

QString MowerDialog::error() const
{
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the dialog is not on screen, and lose the message.
    return error_->isHidden() ? QString() : error_->text();
}

// A refusal keeps the dialog open with all that was typed. It leaves OK enabled, and the next edit
// replaces the message with the check's answer. Without an apply callback the dialog simply closes
// as accepted.
void MowerDialog::accept()
{
    const QString refused = apply_ ? apply_(choice()) : QString();
    if (refused.isEmpty())
        QDialog::accept();
    else
        showError(refused);
}

// Without a check callback the message is empty and OK stays enabled.
void MowerDialog::recheck()
{
    const QString wrong = check_ ? check_(choice()) : QString();
    showError(wrong);
    ui->ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(wrong.isEmpty());
}

void MowerDialog::showError(const QString& message)
{
    // The field the message names by its caption; the battery's message
    // names both of its times.
    for (QLabel* label : findChildren<QLabel*>()) {
        // Only a label with a buddy captions a field; the others, the error label among them, are
        // passed over.
        QWidget* field = label->buddy();
        if (!field)
            continue;
        // The colon makes the whole caption count: for a message starting "Width of cut:", a
        // caption "Width" does not match.
        const bool named = !message.isEmpty() &&
                           (message.startsWith(label->text() + u':') ||
                            (message.startsWith(QStringLiteral("Battery:")) &&
                             (field == ui->EditBatteryRun || field == ui->EditBatteryCharge)));
        // The empty sheet takes the border off a field that an earlier message had marked.
        field->setStyleSheet(
            named ? QStringLiteral("QLineEdit, QComboBox { border: 1px solid #c00000 }") : QString());
    }
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
}

void MowerDialog::strategyChanged()
{
    // Only the lanes strategy uses the angle and the overlap. Their fields are greyed, not
    // cleared, so switching back finds the old values.
    const bool lanes = Strategies[ui->ComboStrategy->currentIndex()] == Strategy::Lanes;
    ui->LabelLaneAngle->setEnabled(lanes);
    ui->EditLaneAngle->setEnabled(lanes);
    ui->LabelLaneOverlap->setEnabled(lanes);
    ui->EditLaneOverlap->setEnabled(lanes);
}

void MowerDialog::wayHomeChanged()
{
    // Along the guide wire the mower follows the boundary too, where it
    // meets it before the wire.
    const bool byWire = static_cast<WayHome>(ui->ComboWayHome->currentIndex()) != WayHome::Shortest;
    ui->LabelBoundaryDirection->setEnabled(byWire);
    ui->ComboBoundaryDirection->setEnabled(byWire);
}
