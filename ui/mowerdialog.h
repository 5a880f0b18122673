#pragma once

#include "ui/mowersettings.h"

#include <QDialog>

class QLabel;

#include <functional>
#include <memory>

namespace Ui {
class MowerDialog;
}

// The Mower... dialog: the strategy (random turns or lanes), the cut width,
// the lanes' angles, the battery, the time turns take, the slope's drift a
// metre, the edge pass, the charging station and the working hours, and
// the grass's growth, tolerance and keep share, as texts in the window's
// locale. What is wrong shows as it is typed, in red beside the field it
// names, and OK waits until it is right; OK hands the choice to whoever
// opened the dialog, and a choice refused then shows the same way, the
// dialog open with everything as typed. Cancel leaves the mower as it was.
class MowerDialog : public QDialog {
    Q_OBJECT
public:
    // Each returns what is wrong with a choice (a sentence naming the field
    // by its caption), empty when nothing is: Check only looks, Apply takes
    // the choice, all or nothing.
    using Check = std::function<QString(const MowerChoice&)>;
    using Apply = std::function<QString(const MowerChoice&)>;

    // What exec() returns after Pick on lawn: the dialog closed with its
    // choice as typed, to open again once the lawn is clicked.
    static constexpr int PickStation = 2;

    MowerDialog(const MowerChoice& current, Apply apply, Check check = {},
                QWidget* parent = nullptr);
    ~MowerDialog() override;

    // What the fields say now.
    MowerChoice choice() const;
    // What the dialog says is wrong now; empty when nothing.
    QString error() const;

    void accept() override;

private:
    // The angle and the overlap are offered only for lanes.
    void strategyChanged();
    // The boundary's direction only for a way home by wires.
    void wayHomeChanged();
    // After every edit: what is wrong, and OK offered only when nothing is.
    void recheck();
    void showError(const QString& message);

    std::unique_ptr<Ui::MowerDialog> ui;
    Apply apply_;
    Check check_;
    QLabel* error_;
};
