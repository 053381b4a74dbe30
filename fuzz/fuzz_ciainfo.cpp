// Any byte sequence as a CIA file: no crash, no undefined behaviour, and
// the reader's promises (see CiaInvariants) hold.
#include "fuzz/fuzz_ciainfo.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/SystemCodePage.h"
#include "titleinfo/CiaInvariants.h"
#include "titleinfo/CiaReadTrace.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool writeInput(const QByteArray &path, QByteArrayView input)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < input.size()) {
        const ssize_t put = ::write(fd, input.data() + done, size_t(input.size() - done));
        if (put <= 0)
            break;
        done += put;
    }
    ::close(fd);
    return done == input.size();
}

} // namespace

namespace Fuzz {

QString ciaInfoViolation(QByteArrayView input)
{
    // A real file in a private folder, as the reader only takes names.
    static QTemporaryDir folder;
    static const QString path = folder.filePath(u"input.cia"_s);
    static const QByteArray encoded = QFile::encodeName(path);
    if (!folder.isValid() || !writeInput(encoded, input))
        return u"cannot write the input file"_s;

    // The last byte picks the code page, so both kinds of product-code and
    // ExeFS-name decoding get exercised.
    Platform::setSystemCodePage(!input.isEmpty() && (input.back() & 1) ? Platform::CodePageSimplifiedChinese
                                                                       : Platform::CodePageWestern);
    TCIAInfo info;
    TitleInfo::ReadTrace trace;
    const bool result = info.LoadFromFile(path);
    const QString violation = CiaFixture::invariantViolation(info, result, trace.totalBytes());

    static const QStringList names = {
        u"Star Ranger 3D Quest (USA).cia 星际游侠3D任务(美版)"_s,
        u"New Star Ranger 2 (USA).cia 新星际游侠2"_s,
    };
    TCIAInfo::SearchCNName(names, info.ApplicationTitleShort[1]);
    TCIAInfo::SearchCNName(names, info.ApplicationTitleLong[7]);
    return violation;
}

} // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString violation = Fuzz::ciaInfoViolation(QByteArrayView(data, qsizetype(size)));
    if (!violation.isEmpty()) {
        std::fprintf(stderr, "invariant broken: %s\n", qPrintable(violation));
        std::abort();
    }
    return 0;
}
