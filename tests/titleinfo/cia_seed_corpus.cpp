// Writes the fuzzer's seed corpus: one file per shape from seedFiles().
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "titleinfo/CiaSeeds.h"

// Exits 2 on a wrong argument count and 1 when the folder cannot be made or a seed fails to write,
// stopping there. Each seed becomes seed-<name>.cia and replaces any file of that name.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: cia_seed_corpus <folder>\n";
        return 2;
    }
    const QDir folder(args.at(1));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return 1;
    for (const CiaFixture::NamedCia &seed : CiaFixture::seedFiles()) {
        if (!seed.cia.write(folder.filePath(u"seed-"_qs + seed.name + u".cia"_qs)))
            return 1;
    }
    return 0;
}
