// The records the preferences cache as texts: the work objects, the organisation settings and the user.
// The first byte picks the preference; the rest is its text (for the user: the texts of "uuid",
// "employee_uuid", "auth_login" and "visible_name" joined by NUL bytes, a missing one absent). Whatever the
// text, reading never crashes, an unreadable text reads as absent, and a record read saves and reads back the
// same.
#include <QTemporaryDir>

#include <memory>

#include "fuzz_common.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "models/user.h"
#include "storage/preferences_store.h"
#include "storage/user_preferences.h"

using namespace darnovi;

namespace {

QString textOf(const QByteArray& bytes) {
    const QString s = QString::fromUtf8(bytes);
    return s.isNull() ? QStringLiteral("") : s;
}

std::string dump(const std::vector<OObject>& objects) {
    Json list = Json::array();
    for (const OObject& o : objects) list.push_back(o.toJson());
    return list.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    if (size == 0) return 0;
    // One store for the process that keeps its writes in memory: an input costs the reading and writing of
    // its texts, not two syncs of the file (each a lock file, a new file and a rename). Each input writes the
    // texts it reads first; the user's four are removed first, since a missing one is one the input has not.
    static const std::unique_ptr<QTemporaryDir> dir = fuzzing::memoryFolder();
    static PreferencesStore store(dir->filePath(QStringLiteral("preferences.ini")),
                                  PreferencesStore::Syncing::OnClose);
    // The records hold no secrets: the secure keys are there for the typed access only, and never asked.
    static SecureKeys secure([]() -> PreferencesStore& { return store; });
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    UserPreferences prefs(store, secure);
    switch (data[0] % 3) {
        case 0: {
            if (!store.setString(QStringLiteral("objects"), textOf(rest))) return 0;
            const std::vector<OObject> objects = prefs.getObjects();
            if (objects.empty() || !prefs.saveObjects(objects)) return 0;
            if (dump(prefs.getObjects()) != dump(objects)) __builtin_trap();
            break;
        }
        case 1: {
            if (!store.setString(QStringLiteral("organization_settings"), textOf(rest))) return 0;
            const std::optional<OrganizationSettings> settings = prefs.getOrganizationSettings();
            if (!settings || !prefs.saveOrganizationSettings(*settings)) return 0;
            const auto again = prefs.getOrganizationSettings();
            if (!again || again->toJson() != settings->toJson()) __builtin_trap();
            break;
        }
        default: {
            const QList<QByteArray> parts = rest.split('\0');
            const char* const keys[] = {"uuid", "employee_uuid", "auth_login", "visible_name"};
            QList<QPair<QString, QString>> texts;
            for (const char* key : keys) store.remove(QString::fromLatin1(key));
            for (int i = 0; i < 4 && i < parts.size(); ++i)
                texts.append({QString::fromLatin1(keys[i]), textOf(parts[i])});
            if (!store.setStrings(texts)) return 0;
            const std::optional<User> user = prefs.getUser();
            // A user exactly when "employee_uuid" holds a non-empty text.
            if (user.has_value() != (parts.size() > 1 && !textOf(parts[1]).isEmpty())) __builtin_trap();
            if (!user || !prefs.saveUser(*user)) return 0;
            // Saved as it was read, a missing text written as the empty one.
            const auto again = prefs.getUser();
            if (!again) __builtin_trap();
            for (auto field : {&User::uuid, &User::employee_uuid, &User::auth_login, &User::visible_name})
                if ((*again).*field != ((*user).*field).value_or(QStringLiteral(""))) __builtin_trap();
            break;
        }
    }
    return 0;
}
