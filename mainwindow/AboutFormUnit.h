#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class AboutForm;
} // namespace Ui

// The program's name, version and purpose.
class TAboutForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *mainWindow);
    ~TAboutForm() override;

    // "v" + ProgramVersion + " for Linux x64" (or the build's other CPU).
    static QString versionLine();

public slots:
    void ButtonCloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void FormShow();
    void FormActivate();

    std::unique_ptr<Ui::AboutForm> ui;
    QWidget *m_mainWindow;
};

extern TAboutForm *AboutForm;
