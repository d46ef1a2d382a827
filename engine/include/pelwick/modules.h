#pragma once
// Modules that the program opens on first use (the system cameras, zxing-cpp), so that what they need is not
// loaded at start-up: found from the library that asks, opened once and never unloaded (what they made may
// outlive whoever asked).
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

namespace pelwick {

// The folder of the library (or program) that holds `address`; empty when it is unknown.
QString folderOf(const void* address);

// The entry points `symbols` of the module at `path`, in their order; all null, with `error` set to the
// reason, when the module cannot be opened or lacks one of them. The module stays loaded.
std::vector<QFunctionPointer> openModule(const QString& path, std::initializer_list<const char*> symbols,
                                         QString* error);

// zxing's entry point `symbol` (see zxing_module.h): from the module that PELWICK_ZXING_MODULE names, else
// from the module in `folder`; null, with `error` set, when it cannot be opened.
QFunctionPointer openZxing(const QString& folder, const char* symbol, QString* error);

}  // namespace pelwick
