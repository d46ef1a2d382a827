/*
 * Opens shared libraries at run time and looks up their functions by name. openZxing() picks the
 * path, from the environment setting or the caller's folder, which folderOf() can supply, and
 * openModule() does the loading.
 */
#include "pelwick/modules.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

#include "pelwick/zxing_module.h"

namespace pelwick {

QString folderOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

std::vector<QFunctionPointer> openModule(const QString& path, std::initializer_list<const char*> symbols,
                                         QString* error) {
    // No explicit load is needed: resolve() loads the library on first use.
    QLibrary library(path);
    std::vector<QFunctionPointer> out;
    for (const char* symbol : symbols) out.push_back(library.resolve(symbol));
    for (QFunctionPointer fn : out) {
        if (fn) continue;
        if (error) *error = library.errorString();
        // All or nothing: if one of two symbols is missing, both come back null, so callers can
        // index the result either way.
        return std::vector<QFunctionPointer>(out.size(), nullptr);
    }
    return out;  // QLibrary leaves the module loaded when it goes
}

QFunctionPointer openZxing(const QString& folder, const char* symbol, QString* error) {
    QString path = qEnvironmentVariable(kZxingModuleSetting);
    if (path.isEmpty()) {
        if (folder.isEmpty()) {
            if (error) *error = QStringLiteral("the folder of the library that asks is unknown");
            return nullptr;
        }
        path = folder + QLatin1Char('/') + QString::fromLatin1(kZxingModule);
    }
    return openModule(path, {symbol}, error).front();
}

}  // namespace pelwick
