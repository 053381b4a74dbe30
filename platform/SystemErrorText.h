#pragma once

#include <QString>

// The system's reasons in the program's language. Every message that names
// why the system refused something takes its reason from here, so a reason
// reads the same in every box whatever language the system is set to.
namespace Platform {

// The reason for an errno value, in Chinese; an unknown code reads as a
// system error with its number.
QString systemErrorText(int error);

} // namespace Platform
