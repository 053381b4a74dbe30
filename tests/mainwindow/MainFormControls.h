#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "platform/Grid.h"

class TMainForm;

// The main window's components that the tests operate and look at, found
// by the names the form gives them (forms/MainForm.ui), as a user finds
// them on the screen.
struct MainFormControls
{
    explicit MainFormControls(const TMainForm &form);

    // The menu and tool bar commands.
    QAction *MMenuGoRename;
    QAction *MMenuGoFBI;
    QAction *MMenuGoQRCode;
    QAction *MMenuGoSendURL;
    QAction *MMenuViewMode0;
    QAction *MMenuViewMode1;
    QAction *MMenuViewMode2;
    QToolBar *ToolBar;
    QAction *ToolButtonAddFiles;
    QAction *ToolButtonFileListClear;
    QAction *ToolButtonMode0;
    QAction *ToolButtonMode1;
    QAction *ToolButtonMode2;
    QAction *ToolButtonRename;
    QAction *ToolButtonTransAllToFBI;
    QAction *ToolButtonFBIURL;
    QAction *ToolButtonAbout;

    // The path strip.
    QComboBox *RzComboBoxPath;
    QCheckBox *CheckBoxFlagFindDeepin;
    QCheckBox *CheckBoxAutoChecked;

    // The settings strip and its pages.
    QTabWidget *RzPageControl;
    QWidget *TabSheetRename;
    QWidget *TabSheetFBI;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QRadioButton *RadioButton4;
    QRadioButton *RadioButton5;
    QRadioButton *RadioButton6;
    QComboBox *RzComboBox4;
    QComboBox *RzComboBox3;
    QRadioButton *RadioButtonReadData;
    QRadioButton *RadioButtonExternalData;
    QRadioButton *RadioButtonNoRename;
    QRadioButton *RadioButtonRename;
    QComboBox *RzComboBoxCIARename;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton6;
    QLineEdit *Edit2;
    QCheckBox *CheckBox1;
    QComboBox *RzComboBoxFBIVersion;
    QComboBox *RzComboBoxRemoteIP;
    QLineEdit *EditPort;
    QComboBox *RzComboBoxBufSize;
    QComboBox *RzComboBoxComputerIP;
    QLineEdit *EditHttpPort;

    // The file list, its mini tool bar and its popup.
    QGroupBox *RzGroupBox1;
    Platform::Grid *NextGridFileList;
    QWidget *PanelMiniToolbarRename;
    QToolButton *SpeedButton14;
    QAction *PopupMenuFileListSelectAll;
    QAction *PopupMenuFileListSelectedDelete;
    QAction *PopupMenuFileListSelectedOpenByCMD;

    // The status bar and the progress panel.
    QStatusBar *StatusBar;
    QFrame *PanelRzProgressBar;
    QLabel *RzStatusPaneStatusBar;
    QProgressBar *RzProgressBar;
    QToolButton *ProgressCancelButton;
};
