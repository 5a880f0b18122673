#pragma once

#include "ui/mowersettings.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class MowerDialog;
}

// The Mower... dialog: the strategy (random turns or lanes), the cut width,
// the lanes' angles, the battery, the time turns take, the slope's drift a
// metre, the edge pass, the charging station and the working hours, and
// the grass's growth, tolerance and keep share, as texts in the window's
// locale. OK hands the choice to whoever opened the dialog; a choice it
// refuses (and reports) keeps the dialog open with everything as typed.
class MowerDialog : public QDialog {
    Q_OBJECT
public:
    // Applies a choice all or nothing; false when it was refused.
    using Apply = std::function<bool(const MowerChoice&)>;

    MowerDialog(const MowerChoice& current, Apply apply, QWidget* parent = nullptr);
    ~MowerDialog() override;

    // What the fields say now.
    MowerChoice choice() const;

    void accept() override;

private:
    // The angle is offered only for lanes.
    void strategyChanged();

    std::unique_ptr<Ui::MowerDialog> ui;
    Apply apply_;
};
