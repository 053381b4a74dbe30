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

// What every install window has: the line above its log, and the log.
struct TransferLogControls
{
    explicit TransferLogControls(const QWidget &window);

    QLabel *LabelMessage;
    QPlainTextEdit *MemoMessage;
};

// What the two push windows add: the queue, the current file's box and Retry.
struct PushWindowControls : TransferLogControls
{
    explicit PushWindowControls(const QWidget &window);

    Platform::Grid *NextGridFileListTransToFBI;
    QLabel *RzLabelFileGameName;
    QLabel *RzLabelProductCode;
    QLabel *RzLabelFilePathName;
    QPushButton *RzButtonTransRetry;
};

struct TransToFBIFormControls : PushWindowControls
{
    explicit TransToFBIFormControls(const QWidget &window);

    QLabel *RzLabelCurrentFileSize;
    QLabel *RzLabelCurrentSpeed;
    QLabel *RzLabelTotalFileSize;
    QLabel *RzLabelTotalTransSize;
    QLabel *RzLabelAverageSpeed;
    QProgressBar *RzProgressBarTotalFile;
    QPushButton *RzButtonTransAbort;
    QPushButton *RzButtonClose;
};

struct TransToFBI243FormControls : PushWindowControls
{
    explicit TransToFBI243FormControls(const QWidget &window);

    QWidget *PanelTrans;
    QGroupBox *GroupBoxTransMessage;
    QWidget *PanelQRCode;
    QLabel *ImageQRCode;
    QPushButton *Button1;
};

struct SendURLFormControls : TransferLogControls
{
    explicit SendURLFormControls(const QWidget &window);

    QLabel *Label5;
    QPlainTextEdit *MemoURL;
    QWidget *PanelQRCode;
    QWidget *PaintBox1;
    QPushButton *RzButtonSend;
};
