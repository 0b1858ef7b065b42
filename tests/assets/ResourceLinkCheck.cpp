// Exits 0 when all seven lander pictures are present as resources in this program. Built twice:
// linked to the assets directly, and only through a static library.

#include <QFile>
#include <QString>

#include <cstdio>

int main() {
    const char* names[] = {"Modul",   "ModulNahoru", "ModulDoleva", "ModulDoprava",
                           "ModulNL", "ModulNP",     "ModulWTF"};
    int missing = 0;
    for (const char* name : names) {
        const QString path = QStringLiteral(":/assets/%1.bmp").arg(name);
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "missing resource %s\n", qPrintable(path));
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}
