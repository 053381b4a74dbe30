/*
 * Finds each widget the install window tests drive or read, by its object name under the given
 * window, and keeps pointers to them in structs stacked by inheritance. Each constructor first
 * runs its base's constructor on the same window. So the log label and memo are found for every
 * window, the queue grid, file labels and Retry for both push windows, and the rest for each form
 * alone. The structs own none of the widgets, and their pointers are good only while the window
 * passed in lives.
 */
#include "InstallWindowControls.h"

#include "TestSupport.h"

using namespace Qt::Literals::StringLiterals;
using TestSupport::child;

TransferLogControls::TransferLogControls(const QWidget &window)
    : LabelMessage(child<QLabel>(&window, u"LabelMessage"_s))
    , MemoMessage(child<QPlainTextEdit>(&window, u"MemoMessage"_s))
{
}

PushWindowControls::PushWindowControls(const QWidget &window)
    : TransferLogControls(window)
    , NextGridFileListTransToFBI(child<Platform::Grid>(&window, u"NextGridFileListTransToFBI"_s))
    , RzLabelFileGameName(child<QLabel>(&window, u"RzLabelFileGameName"_s))
    , RzLabelProductCode(child<QLabel>(&window, u"RzLabelProductCode"_s))
    , RzLabelFilePathName(child<QLabel>(&window, u"RzLabelFilePathName"_s))
    , RzButtonTransRetry(child<QPushButton>(&window, u"RzButtonTransRetry"_s))
{
}

TransToFBIFormControls::TransToFBIFormControls(const QWidget &window)
    : PushWindowControls(window)
    , RzLabelCurrentFileSize(child<QLabel>(&window, u"RzLabelCurrentFileSize"_s))
    , RzLabelCurrentSpeed(child<QLabel>(&window, u"RzLabelCurrentSpeed"_s))
    , RzLabelTotalFileSize(child<QLabel>(&window, u"RzLabelTotalFileSize"_s))
    , RzLabelTotalTransSize(child<QLabel>(&window, u"RzLabelTotalTransSize"_s))
    , RzLabelAverageSpeed(child<QLabel>(&window, u"RzLabelAverageSpeed"_s))
    , RzProgressBarTotalFile(child<QProgressBar>(&window, u"RzProgressBarTotalFile"_s))
    , RzButtonTransAbort(child<QPushButton>(&window, u"RzButtonTransAbort"_s))
    , RzButtonClose(child<QPushButton>(&window, u"RzButtonClose"_s))
{
}

TransToFBI243FormControls::TransToFBI243FormControls(const QWidget &window)
    : PushWindowControls(window)
    , PanelTrans(child<QWidget>(&window, u"PanelTrans"_s))
    , GroupBoxTransMessage(child<QGroupBox>(&window, u"GroupBoxTransMessage"_s))
    , PanelQRCode(child<QWidget>(&window, u"PanelQRCode"_s))
    , ImageQRCode(child<QLabel>(&window, u"ImageQRCode"_s))
    , Button1(child<QPushButton>(&window, u"Button1"_s))
{
}

// This struct derives from the log controls only, so none of the queue or Retry lookups run for
// the URL window, and its PanelQRCode is looked up here on its own.
SendURLFormControls::SendURLFormControls(const QWidget &window)
    : TransferLogControls(window)
    , Label5(child<QLabel>(&window, u"Label5"_s))
    , MemoURL(child<QPlainTextEdit>(&window, u"MemoURL"_s))
    , PanelQRCode(child<QWidget>(&window, u"PanelQRCode"_s))
    , PaintBox1(child<QWidget>(&window, u"PaintBox1"_s))
    , RzButtonSend(child<QPushButton>(&window, u"RzButtonSend"_s))
{
}
