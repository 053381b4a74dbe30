/*
 * Loads a library once on demand and looks its functions up. load() runs dlopen inside
 * std::call_once and publishes the handle through an atomic, so symbol() returns nullptr until a
 * load has succeeded. LibraryFunctions goes through symbol() and logs each missing name. It keeps
 * the first of them, which outcome() turns into an Error, so load() must succeed before the table
 * is built.
 */
#include "platform/OnDemandLibrary.h"

#include <dlfcn.h>

#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace Platform {

OnDemandLibrary::OnDemandLibrary(const char *fileName)
    : m_fileName(fileName)
{
}

const char *OnDemandLibrary::fileName() const
{
    return m_fileName;
}

void OnDemandLibrary::setFileName(const char *fileName)
{
    m_fileName = fileName;
}

const Result<void> &OnDemandLibrary::load()
{
    std::call_once(m_once, [this] {
        // Local: the library's symbols serve only the look-ups made here.
        void *handle = ::dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The loader's own words, in English, for whoever reads the log.
            qWarning("%s", ::dlerror());
            m_outcome = Error{QString::fromLocal8Bit(m_fileName), 0, u"无法加载此程序库"_s};
            return;
        }
        // Release pairs with the acquire in symbol(), so a thread that sees the handle sees it
        // fully set; on failure the handle stays null.
        m_handle.store(handle, std::memory_order_release);
    });
    return m_outcome;
}

void *OnDemandLibrary::symbol(const char *name) const
{
    void *handle = m_handle.load(std::memory_order_acquire);
    return handle ? ::dlsym(handle, name) : nullptr;
}

LibraryFunctions::LibraryFunctions(const OnDemandLibrary &library)
    : m_library(library)
{
}

void *LibraryFunctions::lookUp(const char *name)
{
    void *found = m_library.symbol(name);
    if (!found) {
        qWarning("function %s not found in %s", name, m_library.fileName());
        // Only the first miss is kept: if the second and third of three look-ups fail, outcome()
        // names the second.
        if (!m_missing)
            m_missing = name;
    }
    return found;
}

Result<void> LibraryFunctions::outcome() const
{
    if (!m_missing)
        return {};
    return Error{QString::fromLocal8Bit(m_library.fileName()), 0,
                 u"程序库中没有函数 %1"_s.arg(QLatin1StringView(m_missing))};
}

} // namespace Platform
