#pragma once

#include <array>
#include <type_traits>

#include <QString>
#include <QStringView>

#include "install/InstallDefaults.h"
#include "platform/IniStore.h"

// The main window's settings: each key declared once with its section and
// its default, and read and written only through that declaration, so that
// the reading at start and the writing in a handler cannot drift apart.
namespace MainFormSettings {

inline constexpr QStringView Config = u"Config";
inline constexpr QStringView OperationConfig = u"Operation Config";

// The sections of the remembered entries of the editable boxes.
inline constexpr QStringView PathHistory = u"DATAStore_RzComboBoxPath";
inline constexpr QStringView RemoteIPHistory = u"DATAStore_RzComboBoxRemoteIP";
inline constexpr QStringView ComputerIPHistory = u"DATAStore_RzComboBoxComputerIP";
inline constexpr QStringView RenameHistory = u"DATAStore_RzComboBoxCIARename";

// A value of type bool, int or text (QStringView, read as a QString).
template <typename T>
struct Setting {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, QStringView>);
    using Value = std::conditional_t<std::is_same_v<T, QStringView>, QString, T>;

    QStringView section;
    QStringView key;
    T defaultValue;

    Value read(const Platform::IniStore &store) const
    {
        if constexpr (std::is_same_v<T, bool>)
            return store.readBool(section.toString(), key.toString(), defaultValue);
        else if constexpr (std::is_same_v<T, int>)
            return store.readInteger(section.toString(), key.toString(), defaultValue);
        else
            return store.readString(section.toString(), key.toString(), defaultValue.toString());
    }

    void write(Platform::IniStore &store, const Value &value) const
    {
        if constexpr (std::is_same_v<T, bool>)
            store.writeBool(section.toString(), key.toString(), value);
        else if constexpr (std::is_same_v<T, int>)
            store.writeInteger(section.toString(), key.toString(), value);
        else
            store.writeString(section.toString(), key.toString(), value);
    }
};

constexpr qsizetype decimalLength(int number)
{
    qsizetype length = 1;
    for (; number >= 10; number /= 10)
        ++length;
    return length;
}

// A number's decimal digits as constant text: the default of a text setting
// whose default number is declared elsewhere.
template <int Value>
    requires(Value >= 0)
inline constexpr std::array<char16_t, decimalLength(Value)> decimalDigits = [] {
    std::array<char16_t, decimalLength(Value)> digits{};
    int rest = Value;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, rest /= 10)
        *it = char16_t(u'0' + rest % 10);
    return digits;
}();

using Flag = Setting<bool>;
using Number = Setting<int>;
using Text = Setting<QStringView>;

// 0 information, 1 rename, 2 FBI.
inline constexpr Number FunctionMode{Config, u"FunctionMode", 0};

inline constexpr Flag FindDeepin{Config, u"FindDeepin", true};
inline constexpr Flag AutoChecked{Config, u"AutoChecked", false};

// The title column's choice; one of the three is set.
inline constexpr Flag GameNameShowAutoEng{Config, u"GameNameShowAutoEng", true};
inline constexpr Flag GameNameShowAutoJpn{Config, u"GameNameShowAutoJpn", false};
inline constexpr Flag GameNameShowUser{Config, u"GameNameShowUser", false};
inline constexpr Number GameNameShowUserIndex{Config, u"GameNameShowUserIndex", 0};

// The age rating column's choice; one of the three is set.
inline constexpr Flag GameAgeShowAutoEng{Config, u"GameAgeShowAutoEng", true};
inline constexpr Flag GameAgeShowAutoJpn{Config, u"GameAgeShowAutoJpn", false};
inline constexpr Flag GameAgeShowUser{Config, u"GameAgeShowUser", false};
inline constexpr Number GameAgeShowUserIndex{Config, u"GameAgeShowUserIndex", 0};

// Where title information comes from first; the two are each other's opposite.
inline constexpr Flag ReadDataInfoShow{Config, u"ReadDataInfoShow", true};
inline constexpr Flag ExternalDataInfoShow{Config, u"ExternalDataInfoShow", false};

inline constexpr Text MaohaoReplaceText{Config, u"MaohaoReplaceText", u"："};
inline constexpr Flag Use0FillNumber{Config, u"Use0FillNumber", true};

// The FBI page's boxes. The ports are kept as typed, the 3DS's address
// without the blanks around it. BufferSize is the index of the buffer box's
// entry; the form's entry there reads as Install::DefaultBufferSizeKiB.
inline constexpr Number FBIVersion{Config, u"FBIVersion", 0};
inline constexpr Text RemoteIP{Config, u"3DSIP", {}};
inline constexpr Text SocketPort{Config, u"SocketPort", QStringView(decimalDigits<Install::DefaultSocketPort>)};
inline constexpr Number BufferSize{Config, u"BufferSize", 2};
inline constexpr Text HTTPPort{Config, u"HTTPPort", QStringView(decimalDigits<Install::DefaultHttpPort>)};

// The folder dialog of "add a folder" and the one of copy and move.
inline constexpr Text SelectFolderDialogInitFolderName{Config, u"SelectFolderDialogInitFolderName", {}};
inline constexpr Number SelectFolderDialogFormWidth{Config, u"SelectFolderDialogFormWidth", 500};
inline constexpr Number SelectFolderDialogFormHeight{Config, u"SelectFolderDialogFormHeight", 400};
inline constexpr Text SelectFolderDialogShellInitFolderName{Config, u"SelectFolderDialogShellInitFolderName", {}};
inline constexpr Number SelectFolderDialogShellFormWidth{Config, u"SelectFolderDialogShellFormWidth", -1};
inline constexpr Number SelectFolderDialogShellFormHeight{Config, u"SelectFolderDialogShellFormHeight", -1};

// How many entries a remembered list keeps; set only by editing the file.
inline constexpr Number ComboBoxSavedNum{OperationConfig, u"ComboBoxSavedNum", 10};

} // namespace MainFormSettings
