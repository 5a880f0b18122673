#include "ui/mowerdialog.h"

#include "runs/settings.h"

#include "ui_mowerdialog.h"

namespace {

// The strategy box lists the strategies in their order.
int indexOf(Strategy strategy)
{
    int index = 0;
    while (Strategies[index] != strategy)
        ++index;
    return index;
}

} // namespace

MowerDialog::MowerDialog(const MowerChoice& current, Apply apply, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::MowerDialog>()), apply_(std::move(apply))
{
    ui->setupUi(this);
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
    };
    for (const auto& [label, field] : captions) {
        const std::string_view caption = settingOfField(field)->label;
        label->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    }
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
    strategyChanged();
    connect(ui->ComboStrategy, &QComboBox::currentIndexChanged, this,
            &MowerDialog::strategyChanged);
    connect(ui->ButtonBox, &QDialogButtonBox::accepted, this, &MowerDialog::accept);
    connect(ui->ButtonBox, &QDialogButtonBox::rejected, this, &MowerDialog::reject);
    ui->ComboStrategy->setFocus();
}

MowerDialog::~MowerDialog() = default;

MowerChoice MowerDialog::choice() const
{
    MowerChoice c;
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
    return c;
}

void MowerDialog::accept()
{
    if (!apply_ || apply_(choice()))
        QDialog::accept();
}

void MowerDialog::strategyChanged()
{
    const bool lanes = Strategies[ui->ComboStrategy->currentIndex()] == Strategy::Lanes;
    ui->LabelLaneAngle->setEnabled(lanes);
    ui->EditLaneAngle->setEnabled(lanes);
}
