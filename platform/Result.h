#pragma once

#include <optional>
#include <utility>
#include <variant>

#include <QString>

// How the platform layer reports a failure: a function that can fail
// returns a Result, which holds either its value or the Error that stood
// in the way. Windows decide what the user sees of an Error.
namespace Platform {

struct Error
{
    // The file or folder the system refused, when there is one.
    QString path;
    // The system's error number (errno); 0 when the refusal is this
    // program's own.
    int code = 0;
    // Why, in the program's language. Per-file results leave the path out
    // (the caller lists the files itself); a function says so where its
    // text is a whole sentence that names the file.
    QString text;
};

// What error() gives for a success.
inline const Error &noError()
{
    static const Error none;
    return none;
}

template<typename T>
class [[nodiscard]] Result final
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    // An empty Error when ok(), so a message can always be read.
    const Error &error() const { return ok() ? noError() : std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

template<>
class [[nodiscard]] Result<void> final
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    // An empty Error when ok(), so a message can always be read.
    const Error &error() const { return ok() ? noError() : *m_error; }

private:
    std::optional<Error> m_error;
};

} // namespace Platform
