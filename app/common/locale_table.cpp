#include "common/locale_table.h"

#include <QHash>

namespace darnovi {

namespace {

struct Row {
    const char* key;
    const char* ru;
    const char* de;  // null: the Russian text ("you" has no German row; "du" stands in its place)
};

// The table, in the order of the "ru" column.
const Row kRows[] = {
    {"cancel", "Отмена", "Abbrechen"},
    {"yes", "Да", "Ja"},
    {"ok", "Ок", "Ok"},
    {"save", "Сохранить", "Speichern"},
    {"error", "Ошибка", "Fehler"},
    {"passwordChangeError", "Ошибка при смене пароля", "Fehler beim Ändern des Passworts"},
    {"passwordsDontMatch", "Пароли не совпадают", "Die Passwörter stimmen nicht überein"},
    {"dataNotLoaded", "Данные не загружены", "Daten wurden nicht geladen"},
    {"object", "Объект", "Objekt"},
    {"notStated", "Не указано", "Nicht angegeben"},
    {"dataNotAvailable", "Данные недоступны", "Daten nicht verfügbar"},
    {"settings", "Настройки", "Einstellungen"},
    {"info", "Информация", "Informationen"},
    {"birthday", "Дата рождения", "Geburtsdatum"},
    {"name", "Имя", "Vorname"},
    {"surname", "Фамилия", "Nachname"},
    {"patronymic", "Отчество", "Vatersname"},
    {"sendRequest", "Отправить запрос", "Anfrage senden"},
    {"changeData", "Изменение данных", "Datenänderung"},
    {"minDatesRange", "Нельзя выбрать промежуток более месяца", nullptr /* Russian */},
    {"noMoreApplicable", "Смена более недоступна для отклика", nullptr /* Russian */},
    {"zoomIn", "Приблизьте карту, чтобы увидеть заявки", nullptr /* Russian */},
    {"onlyMyObjects", "Только мои объекты", nullptr /* Russian */},
    {"accept", "Применить", nullptr /* Russian */},
    {"myqr", "Мой QR-код", nullptr /* Russian */},
    {"mark_recent_title", "Отметка уже была совершена", "Die Erfassung wurde bereits vorgenommen"},
    {"mark_recent_text", "Вы уверены, что хотите снова совершить отметку?",
     "Bist du sicher, dass du erneut eine Erfassung machen möchtest?"},
    {"back", "НАЗАД", "ZURÜCK"},
    {"proceed", "ПРОДОЛЖИТЬ", "FORTFAHREN"},
    {"goToSettingsButton", "Перейти в настройки", "Zu den Einstellungen"},
    {"goToSettingsDescription",
     "Биометрическая аутентификация не настроена на устройстве. Откройте настройки, чтобы добавить её.",
     "Die biometrische Authentifizierung ist auf dem Gerät nicht eingerichtet. Öffne die Einstellungen, um "
     "sie hinzuzufügen."},
    {"notificationSettings", "Настройки уведомлений", nullptr /* Russian */},
    {"lockOut",
     "Биометрическая аутентификация отключена. Заблокируйте и разблокируйте экран, чтобы включить её.",
     "Die biometrische Authentifizierung ist deaktiviert. Sperre und entsperre den Bildschirm, um sie zu "
     "aktivieren."},
    {"signInTitle", "Подтверждение входа", "Anmeldung bestätigen"},
    {"biometricHint", "Подтвердите личность", "Bestätige deine Identität"},
    {"biometricNotRecognized", "Не распознано. Попробуйте еще раз", "Nicht erkannt. Versuche es noch einmal"},
    {"biometricRequiredTitle", "Требуется биометрия", "Biometrie erforderlich"},
    {"biometricSuccess", "Успешно", "Erfolgreich"},
    {"deviceCredentialsRequiredTitle", "Требуется код блокировки устройства", "Gerätesperrcode erforderlich"},
    {"deviceCredentialsSetupDescription", "Установите код блокировки в настройках устройства",
     "Lege in den Geräteeinstellungen einen Sperrcode fest"},
    {"localizedAuthReason", "Подтвердите личность для входа", "Bestätige deine Identität für die Anmeldung"},
    {"someError", "Возникла непредвиденная ошибка", "Ein unerwarteter Fehler ist aufgetreten"},
    {"serverUnreachable", "Не удалось связаться с сервером", "Der Server ist nicht erreichbar"},
    {"createPin", "Придумайте пин-код", "Lege eine PIN fest"},
    {"enterPin", "Введите пин-код", "Gib deine PIN ein"},
    {"pinAttemptsExceeded", "Слишком много неверных попыток ввода пин-кода. Войдите с паролем",
     "Zu viele falsche PIN-Eingaben. Melde dich mit deinem Passwort an"},
    {"reportsInQueue", "Отметки в очереди ", "Erfassungen in der Warteschlange "},
    {"nameEmpty", "Без имени", "Ohne Namen"},
    {"profileAndArrow", "Профиль →", "Profil →"},
    {"internetIsOn", "Подключение к интернету восстановлено", "Die Internetverbindung ist wiederhergestellt"},
    {"noInternet", "Нет подключения к интернету", "Keine Internetverbindung"},
    {"demands", "Заявки", "Anfragen"},
    {"partTime", "Подработка", "Nebenjob"},
    {"schedule", "График", "Dienstplan"},
    {"myShifts", "Мои смены", "Meine Schichten"},
    {"makeMark", "CДЕЛАТЬ ОТМЕТКУ", "ZEIT ERFASSEN"},
    {"shiftBegin2lines", "Начало\nсмены", "Schicht-\nbeginn"},
    {"notEnoughDataForMark", "Недостаточно данных для отметки", "Nicht genügend Daten für eine Erfassung"},
    {"shiftEnd2lines", "Окончание\nсмены", "Schicht-\nende"},
    {"marksQueue", "Очередь отметок", "Erfassungswarteschlange"},
    {"noChanges", "Нет изменений", "Keine Änderungen"},
    {"itemsNew", "${count} новых", "${count} neu"},
    {"createNewPassword", "Придумайте постоянный пароль, который будет использоваться для входа в приложение",
     "Lege ein dauerhaftes Passwort fest, mit dem du dich in der App anmeldest"},
    {"newPassword", "Новый пароль", "Neues Passwort"},
    {"oldPassword", "Старый пароль", "Altes Passwort"},
    {"repeatPassword", "Повторите пароль", "Passwort wiederholen"},
    {"minPasswordLength", "Минимальная длина пароля: ${value}", "Mindestlänge des Passworts: ${value}"},
    {"minPasswordCapLetters", "Минимум ${capLetters} заглавных букв",
     "Mindestens ${capLetters} Großbuchstaben"},
    {"minPasswordLowLetters", "Минимум ${lowLetters} строчных букв",
     "Mindestens ${lowLetters} Kleinbuchstaben"},
    {"minPasswordDigits", "Минимум ${digits} цифр", "Mindestens ${digits} Ziffern"},
    {"minPasswordSpecChars", "Минимум ${specChars} символ из набора ${specs}",
     "Mindestens ${specChars} Sonderzeichen aus ${specs}"},
    {"passwordSpecCharsExclude", "Символы ${specs} запрещены", nullptr /* Russian */},
    {"sendingMark", "Отправляем отметку..", "Erfassung wird gesendet.."},
    {"lookStraightAhead", "Смотрите прямо в камеру", "Schau direkt in die Kamera"},
    {"goodEvening", "Добрый вечер", "Guten Abend"},
    {"goodAfternoon", "Добрый день", "Guten Tag"},
    {"goodMorning", "Доброе утро", "Guten Morgen"},
    {"markSent", "Отметка отправлена", "Erfassung gesendet"},
    {"markSavedInQueue", "Отметка сохранена", "Erfassung gespeichert"},
    {"markSavedInQueue2", "(Нет сигнала. Отметка будет отправлена позже)",
     "(Kein Signal. Die Erfassung wird später gesendet)"},
    {"markRefused", "Сервер отклонил отметку", "Der Server hat die Erfassung abgelehnt"},
    {"toList", "Ожидающие отправки отметки", "Erfassungen, die auf den Versand warten"},
    {"step", "Шаг", "Schritt"},
    {"liveCheck", "Проверка на живость", "Lebenderkennung"},
    {"searchInBd", "Поиск в базе", "Suche in der Datenbank"},
    {"verification", "Верификация", "Verifizierung"},
    {"liveCheckFailed", "Проверка на живость\nне пройдена", "Lebenderkennung\nnicht bestanden"},
    {"verificationFailed", "Верификация не пройдена", "Verifizierung nicht bestanden"},
    {"tryAgain", "Попробуйте еще раз", "Versuche es noch einmal"},
    {"repeat", "Повторить", "Wiederholen"},
    {"useFaceIdToVerify", "Используйте faceId для верификации", "Verwende Face ID zur Verifizierung"},
    {"faceIdNotAvailable", "faceId недоступен", "Face ID ist nicht verfügbar"},
    {"needToAddYourFaceToFaceId", "Необходимо зарегистрировать ваше лицо в faceId",
     "Du musst dein Gesicht in Face ID registrieren"},
    {"faceIdTemporaryDisabled", "faceId временно заблокирован", "Face ID ist vorübergehend gesperrt"},
    {"faceIdDisabled", "faceId заблокирован", "Face ID ist gesperrt"},
    {"chooseObject", "Выберите объект", "Wähle ein Objekt"},
    {"search", "Поиск", "Suche"},
    {"markYourself", "Отметить себя", "Dich selbst erfassen"},
    {"markAnother", "Отметить другого сотрудника", "Einen anderen Mitarbeiter erfassen"},
    {"needInternetToSync", "Необходимо подключение к интернету для синхронизации",
     "Für die Synchronisierung ist eine Internetverbindung nötig"},
    {"marksWillBeSentOnceConnected", "Отметки будут отправлены, когда устройство будет подключено к сети",
     "Die Erfassungen werden gesendet, sobald das Gerät mit dem Netz verbunden ist"},
    {"noUnsentMarks", "Неотправленные отметки\nотсутствуют", "Keine ungesendeten\nErfassungen"},
    {"myMark", "Своя\nотметка", "Eigene\nErfassung"},
    {"friendMark", "Отметка\nдруга", "Erfassung\neines Kollegen"},
    {"shiftBegin", "Начало смены", "Schichtbeginn"},
    {"shiftEnd", "Окончание смены", "Schichtende"},
    {"chooseEmployee", "Выберите сотрудника", "Wähle einen Mitarbeiter"},
    {"notFound", "Не найден", "Nicht gefunden"},
    {"qrNotFound", "QR-код не распознан", "QR-Code nicht erkannt"},
    {"makeMarkShort", "Отметиться", "Erfassen"},
    {"profile", "Профиль", "Profil"},
    {"nameNotStated", "Имя не указано", "Name nicht angegeben"},
    {"specialityNotStated", "Должность не указана", "Position nicht angegeben"},
    {"objectNotStated", "Объект не указан", "Objekt nicht angegeben"},
    {"contactPhone", "Контактный телефон", "Kontakttelefon"},
    {"documents", "Документы", "Dokumente"},
    {"addDocument", "Добавить документ", "Dokument hinzufügen"},
    {"documentsAdded", "${count} документов добавлено", "${count} Dokumente hinzugefügt"},
    {"marks", "Отметки", "Erfassungen"},
    {"noMarks", "Отметок нет", "Keine Erfassungen"},
    {"marksOverall", "Всего ${marks} отметок", "Insgesamt ${marks} Erfassungen"},
    {"passwordChange", "Смена пароля", "Passwort ändern"},
    {"dataChange", "Редактирование данных", "Daten bearbeiten"},
    {"dataChangeHistory", "История изменений", "Änderungsverlauf"},
    {"logout", "Выход", "Abmelden"},
    {"sureToLogout", "Вы уверены, что хотите выйти?", "Bist du sicher, dass du dich abmelden möchtest?"},
    {"unsentMarksWillBeDeleted", "Неотправленных отметок: ${count}. Они будут удалены.",
     "Nicht gesendete Erfassungen: ${count}. Diese werden gelöscht."},
    {"expired", "Срок действия истек", "Abgelaufen"},
    {"expiresSoon", "Срок действия скоро истекает", "Läuft bald ab"},
    {"onVerification", "На верификации", "In Prüfung"},
    {"verificationDeclined", "Верификация отклонена", "Verifizierung abgelehnt"},
    {"verificationPassed", "Верификация пройдена", "Verifizierung bestanden"},
    {"startDocumentDate", "Дата начала действия документа", "Gültig ab"},
    {"endDocumentDate", "Дата окончания действия документа", "Gültig bis"},
    {"verificationStatus", "Статус верификации", "Verifizierungsstatus"},
    {"inProgress", "На проверке", "In Prüfung"},
    {"verificationPassedShort", "Пройдена", "Bestanden"},
    {"verificationNotPassed", "Не пройдена", "Nicht bestanden"},
    {"documentPhoto", "Фото документа", "Foto des Dokuments"},
    {"newDocument", "Новый документ", "Neues Dokument"},
    {"documentType", "Тип документа", "Dokumenttyp"},
    {"startDocumentDateShort", "Дата начала", "Startdatum"},
    {"selectDate", "Выбрать дату", "Datum wählen"},
    {"selectType", "Выбрать тип", "Typ wählen"},
    {"endDocumentDateShort", "Дата окончания", "Enddatum"},
    {"selectDateOptional", "Выбрать дату (необязательно)", "Datum wählen (optional)"},
    {"loadDocument", "Загрузить документ", "Dokument hochladen"},
    {"updateDocument", "Обновить документ", "Dokument aktualisieren"},
    {"needToAddDocumentPhotos", "Необходимо добавить фото документа",
     "Du musst Fotos des Dokuments hinzufügen"},
    {"needToSpecifyDocumentDates", "Необходимо указать дату начала действия документа",
     "Du musst das Anfangsdatum des Dokuments angeben"},
    {"needToFillMandatoryFields", "Необходимо заполнить обязательные поля: ${value}",
     "Fülle die Pflichtfelder aus: ${value}"},
    {"fileLoadingError", "Ошибка загрузки файла", "Fehler beim Hochladen der Datei"},
    {"mandatoryField", "Обязательное поле", "Pflichtfeld"},
    {"optionalField", "Необязательное поле", "Optionales Feld"},
    {"incorrectCode", "Неверный код", "Falscher Code"},
    {"employeeMarks", "Отметки сотрудника", "Erfassungen des Mitarbeiters"},
    {"mark", "Отметка", "Erfassung"},
    {"recognized", "Распознано", "Erkannt"},
    {"noMark", "Нет отметки", "Keine Erfassung"},
    {"tooManyTries", "Слишком много попыток", "Zu viele Versuche"},
    {"tryAgainIn10mins", "Вы снова сможете ввести пароль для входа через ${value} минуты",
     "Du kannst das Passwort in ${value} Minuten erneut eingeben"},
    {"loginError", "Ошибка входа: ${value}", "Anmeldefehler: ${value}"},
    {"attemptsLeft", "Осталось попыток: ${value}", "Verbleibende Versuche: ${value}"},
    {"loginAfter", "ВОЙТИ ЧЕРЕЗ: ${value}", "ANMELDEN IN: ${value}"},
    {"loginPasswordError", "Неверный логин/пароль", "Falscher Login oder falsches Passwort"},
    {"phone", "Телефон", "Telefon"},
    {"password", "Пароль", "Passwort"},
    {"login", "Войти", "Anmelden"},
    {"filter", "Фильтр", "Filter"},
    {"resetFilter", "Сбросить", "Zurücksetzen"},
    {"date", "Дата", "Datum"},
    {"organization", "Подразделение", "Abteilung"},
    {"chosenOrganizations", "Выбрано ${chosenOrgs}", "Ausgewählt: ${chosenOrgs}"},
    {"speciality", "Должность", "Position"},
    {"newDemands", "Новые", "Neu"},
    {"assignedDemands", "Назначено", "Eingeteilt"},
    {"acceptedDemands", "Отклики", "Zusagen"},
    {"finishedDemands", "Завершено", "Abgeschlossen"},
    {"filters", "ФИЛЬТРЫ", "FILTER"},
    {"emptyList", "Список пуст", "Die Liste ist leer"},
    {"acceptDemand", "Откликнуться", "Zusagen"},
    {"awaitingConfirmation", "ожидает подтверждения", "wartet auf Bestätigung"},
    {"youAccepted", "Вы откликнулись", "Du hast zugesagt"},
    {"youAssigned", "Вы назначены", "Du bist eingeteilt"},
    {"demandNumber", "Заявка №", "Anfrage Nr. "},
    {"shiftType", "Тип смены", "Schichtart"},
    {"mainTime", "Основной график", "Hauptdienstplan"},
    {"time", "Время", "Zeit"},
    {"withdrawAcceptedDemand", "Отозвать отклик", "Zusage zurückziehen"},
    {"demandNumbers", "заявок", nullptr /* Russian */},
    {"vacation", "Отпуск", "Urlaub"},
    {"workingProgress", "ход работы", "Arbeitsfortschritt"},
    {"shiftNotClosed", "Смена не закрыта", "Schicht nicht abgeschlossen"},
    {"notEnoughMarks", "не хватает отметок", "fehlende Erfassungen"},
    {"markShort", "отм", "Erf."},
    {"markPluralOne", "отметка", "Erfassung"},
    {"markPluralFew", "отметки", "Erfassungen"},
    {"markPluralMany", "отметок", "Erfassungen"},
    {"offPlan", "Вне графика:", "Außerplanmäßig:"},
    {"shiftNumber", "Смена №", "Schicht Nr. "},
    {"shiftNotStarted", "Смена еще не началась", "Die Schicht hat noch nicht begonnen"},
    {"shiftFinished", "Смена окончена", "Schicht beendet"},
    {"shiftStarted", "Смена начата", "Schicht begonnen"},
    {"monthView", "Месяц", "Monat"},
    {"weekView", "Неделя", "Woche"},
    {"weekdaysView", "Будни", "Werktage"},
    {"dayView", "День", "Tag"},
    {"listView", "Список", "Liste"},
    {"january", "Январь", "Januar"},
    {"february", "Февраль", "Februar"},
    {"march", "Март", "März"},
    {"april", "Апрель", "April"},
    {"may", "Май", "Mai"},
    {"june", "Июнь", "Juni"},
    {"july", "Июль", "Juli"},
    {"august", "Август", "August"},
    {"september", "Сентябрь", "September"},
    {"october", "Октябрь", "Oktober"},
    {"november", "Ноябрь", "November"},
    {"december", "Декабрь", "Dezember"},
    {"passwordChangedSucc", "Пароль успешно изменен", "Das Passwort wurde erfolgreich geändert"},
    {"enterPhoneNum", "Введите номер телефона", "Gib deine Telefonnummer ein"},
    {"forgotPassword", "Забыли пароль?", "Passwort vergessen?"},
    {"recoveryPassword", "Восстановление пароля", "Passwort wiederherstellen"},
    {"recoveryPasswordHint", "Сообщение с одноразовым паролем отправлено на номер ${phone}",
     "Eine Nachricht mit einem Einmalpasswort wurde an die Nummer ${phone} gesendet"},
    {"recoveryPasswordSeconds", "Повторный запрос будет возможен через ${secs} сек.",
     "Eine erneute Anfrage ist in ${secs} Sek. möglich"},
    {"smsCode", "Код из СМС", "Code aus der SMS"},
    {"next", "Далее", "Weiter"},
    {"sendAgain", "Отправить повторно", "Erneut senden"},
    {"passwordResent1", "Срок действия пароля истек.", nullptr /* Russian */},
    {"passwordResent3", "Пароль совпадает с одним из предыдущих", nullptr /* Russian */},
    {"passwordResent2", "Срок действия пароля истек. Выслан новый", nullptr /* Russian */},
    {"updateTime", "Пора обновиться!", nullptr /* Russian */},
    {"newVersionAvailable", "Доступна новая версия приложения", nullptr /* Russian */},
    {"update", "Обновить", nullptr /* Russian */},
    {"notNow", "Не сейчас", nullptr /* Russian */},
    {"needGeoTitle", "Нет доступа к геолокации", "Kein Zugriff auf den Standort"},
    {"needGeoTitle2", "Геолокация выключена", "Standortdienste sind ausgeschaltet"},
    {"needGeoText", "Для отметки нужна геолокация. Разрешите доступ к ней и включите её в настройках.",
     "Für die Erfassung wird dein Standort benötigt. Erlaube den Zugriff und schalte ihn in den "
     "Einstellungen ein."},
    {"toAllObjects", "Ко всем объектам", "Zu allen Objekten"},
    {"gettingLocation", "Получение координат", "Standort wird ermittelt"},
    {"youOnObject", "Вы на объекте", "Du bist am Objekt"},
    {"youNotOnObject", "Вы не на объекте", "Du bist nicht am Objekt"},
    {"comeCloser", "Подойдите ближе", "Komm näher"},
    {"youNotOnObjectHint", "Ваша отметка может быть не учтена в расчете без подтверждения руководителя",
     "Ohne Bestätigung deines Vorgesetzten wird deine Erfassung möglicherweise nicht berücksichtigt"},
    {"badGpsSignal", "Не удалось установить связь со спутником", "Keine Verbindung zum Satelliten"},
    {"tryComeToWindow", "Попробуйте подойти к окну", "Versuche, näher ans Fenster zu gehen"},
    {"you", "Вы", nullptr},
    {"chooseMarkType", "Выберите тип отметки", "Wähle die Art der Erfassung"},
};

struct Language {
    QStringList keys;
    QHash<QString, QString> texts;
};

const QHash<QString, Language>& _table() {
    static const QHash<QString, Language> table = [] {
        Language ru;
        Language de;
        for (const Row& row : kRows) {
            const QString key = QString::fromUtf8(row.key);
            const QString russian = QString::fromUtf8(row.ru);
            ru.keys << key;
            ru.texts.insert(key, russian);
            if (key == QLatin1String("you")) {
                de.keys << QStringLiteral("du");
                de.texts.insert(QStringLiteral("du"), QStringLiteral("du"));
                continue;
            }
            de.keys << key;
            de.texts.insert(key, row.de ? QString::fromUtf8(row.de) : russian);
        }
        QHash<QString, Language> languages;
        languages.insert(QStringLiteral("ru"), ru);
        languages.insert(QStringLiteral("en"), ru);  // no English texts exist: the Russian ones
        languages.insert(QStringLiteral("de"), de);
        return languages;
    }();
    return table;
}

QString _languageOf(const QString& locale) {
    qsizetype cut = 0;
    while (cut < locale.size() && locale[cut] != u'_' && locale[cut] != u'-') ++cut;
    return locale.left(cut).toLower();
}

// The locale the screens show.
QString _appLocale() {
    return QStringLiteral("ru");
}

std::optional<QString> _valueIn(const QString& language, const QString& key, const QStringList& values) {
    const std::optional<QString> text = DvLocalizations::lookup(language, key);
    if (!text) return std::nullopt;
    return DvLocalizations::localize(*text, values);
}

QString _textIn(const QString& language, const QString& key, const QVariantList& values) {
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant& value : values) texts << value.toString();
    return _valueIn(language, key, texts).value_or(QString());
}

}  // namespace

DvLocalizations::DvLocalizations(QString locale, QObject* parent)
    : QObject(parent), _locale(std::move(locale)) {}

std::optional<QString> DvLocalizations::appValue(const QString& key, const QStringList& values) {
    return _valueIn(_languageOf(_appLocale()), key, values);
}

QStringList DvLocalizations::languages() {
    return {QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("de")};
}

QStringList DvLocalizations::keys(const QString& language) {
    const auto it = _table().constFind(language);
    return it == _table().cend() ? QStringList() : it->keys;
}

std::optional<QString> DvLocalizations::lookup(const QString& language, const QString& key) {
    const auto language_ = _table().constFind(language);
    if (language_ == _table().cend()) return std::nullopt;
    const auto text = language_->texts.constFind(key);
    if (text == language_->texts.cend()) return std::nullopt;
    return *text;
}

QString DvLocalizations::localize(const QString& text, const QStringList& values) {
    if (values.isEmpty()) return text;
    // Each "${", a name without a line break and the first "}" after it: the next value in its place.
    QString result;
    qsizetype from = 0;
    qsizetype index = 0;
    for (qsizetype at = text.indexOf(u"${"); at >= 0; at = text.indexOf(u"${", at)) {
        qsizetype end = at + 2;
        while (end < text.size() && text[end] != u'}' && text[end] != u'\n') ++end;
        if (end == text.size()) break;  // no closing brace after it, nor after any later one
        if (text[end] != u'}') {
            ++at;  // a line break: not a placeholder, the next "${" may be one
            continue;
        }
        result += QStringView(text).mid(from, at - from);
        if (index < values.size()) result += values.at(index);
        ++index;
        from = at = end + 1;
    }
    result += QStringView(text).mid(from);
    return result;
}

QString DvLocalizations::languageCode() const {
    return _languageOf(_locale);
}

std::optional<QString> DvLocalizations::getValue(const QString& key, const QStringList& values) const {
    return _valueIn(languageCode(), key, values);
}

QString DvLocalizations::getPhoneCode() const {
    return languageCode() == QLatin1String("de") ? QStringLiteral("+49") : QStringLiteral("+7");
}

QString DvLocalizations::text(const QString& key, const QVariantList& values) const {
    return _textIn(languageCode(), key, values);
}

}  // namespace darnovi
