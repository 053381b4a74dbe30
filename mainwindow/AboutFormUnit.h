#pragma once

#include <QDialog>

#include "ui_AboutForm.h"

// The program's name, version and purpose.
class TAboutForm final : public QDialog, public Ui::AboutForm
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *mainWindow);

    // "v1.3 for Linux x64" and the like.
    static QString versionLine();

public slots:
    void ButtonCloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void FormShow();
    void FormActivate();

    QWidget *m_mainWindow;
};

extern TAboutForm *AboutForm;
