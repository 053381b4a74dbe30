#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/Grid.h"

// The install windows' components that the tests operate and look at,
// found by the names their forms give them (forms/*.ui), as a user finds
// them on the screen.

struct TransToFBIFormControls
{
    explicit TransToFBIFormControls(const QWidget &window);

    Platform::Grid *NextGridFileListTransToFBI;
    QLabel *RzLabelFileGameName;
    QLabel *RzLabelProductCode;
    QLabel *RzLabelFilePathName;
    QLabel *RzLabelCurrentFileSize;
    QLabel *RzLabelCurrentSpeed;
    QLabel *RzLabelTotalFileSize;
    QLabel *RzLabelTotalTransSize;
    QLabel *RzLabelAverageSpeed;
    QProgressBar *RzProgressBarTotalFile;
    QLabel *LabelMessage;
    QPlainTextEdit *MemoMessage;
    QPushButton *RzButtonTransRetry;
    QPushButton *RzButtonTransAbort;
    QPushButton *RzButtonClose;
};

struct TransToFBI243FormControls
{
    explicit TransToFBI243FormControls(const QWidget &window);

    QWidget *PanelTrans;
    Platform::Grid *NextGridFileListTransToFBI;
    QLabel *RzLabelFileGameName;
    QLabel *RzLabelProductCode;
    QLabel *RzLabelFilePathName;
    QGroupBox *GroupBoxTransMessage;
    QLabel *LabelMessage;
    QPlainTextEdit *MemoMessage;
    QPushButton *RzButtonTransRetry;
    QWidget *PanelQRCode;
    QLabel *ImageQRCode;
    QPushButton *Button1;
};

struct SendURLFormControls
{
    explicit SendURLFormControls(const QWidget &window);

    QLabel *Label5;
    QPlainTextEdit *MemoURL;
    QLabel *LabelMessage;
    QPlainTextEdit *MemoMessage;
    QWidget *PanelQRCode;
    QWidget *PaintBox1;
    QPushButton *RzButtonSend;
};
