#pragma once
// The paged list of work objects of the marks screens' sliding panel: pages of ten, loaded as the view
// scrolls to the end (canFetchMore / fetchMore). Without a search text the first page is the objects the
// application already holds (no request); every other page, and every page of a search, is asked of the
// server with the page's offset. A failed request ends the list (an empty last page, no error shown); a
// failure inside the loading itself shows the list's error. A new search text or new held objects start again
// from the first page, and answers of the pages before that are dropped.
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <optional>
#include <vector>

#include "models/object.h"

namespace darnovi {

class ApiRepoProvider;
class AppServices;
class DemandsProvider;

// The marks screens' look for work objects near the device: asks the server which objects are near the
// position and has the holder flag them (DemandsProvider::applyDistanceAnswer: a held object with the same
// uuid is flagged, one not yet held is inserted at the front). The callback runs once when at least one
// object was flagged; an empty or failed answer changes nothing. No change notification. The answer is taken
// for as long as the holder lives.
QCoro::Task<> updMiniObjectWithDistance(DemandsProvider& demands, ApiRepoProvider& repository,
                                        double latitude, double longitude,
                                        std::function<void()> callback = {});

class ObjectsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY stateChanged)

public:
    static constexpr int kPageSize = 10;
    enum Roles { TITLE = Qt::UserRole + 1, ADDRESS, UUID };

    explicit ObjectsListModel(QObject* parent = nullptr);
    ~ObjectsListModel() override;

    // The repository of the requests and the first page without a search.
    void setRepository(ApiRepoProvider* api);
    void setInitialObjects(std::vector<OObject> objects);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // A search text (empty: no search); the list starts again from the first page when it changed.
    Q_INVOKABLE void setSearchString(const QString& text);
    // New held objects: the list starts again from the first page.
    void updateInitial(std::vector<OObject> objects);
    // The next page when there is one and none is loading (the view at its end).
    Q_INVOKABLE void loadMore() { fetchMore(); }
    // Drops the pages and asks for the first one again.
    Q_INVOKABLE void refresh();

    const OObject* objectAt(int row) const;
    const std::vector<OObject>& objects() const { return _objects; }
    bool loading() const { return _loading; }
    bool finished() const { return _finished; }
    QString errorText() const { return _errorText; }
    int count() const { return int(_objects.size()); }
    QString searchText() const { return _searchText.value_or(QString()); }
    // The offset of the page asked for next (tests).
    int nextKey() const { return _nextKey; }

signals:
    void stateChanged();
    // A page is in (or the list ended, or failed).
    void pageLoaded();

private:
    QCoro::Task<> _fetchPage(int key, int generation);
    void _append(std::vector<OObject> page, int key);

    QPointer<ApiRepoProvider> _api;
    std::vector<OObject> _initial;
    std::optional<QString> _searchText;
    std::vector<OObject> _objects;
    int _nextKey = 0;
    int _generation = 0;  // refreshes so far: a newer refresh replaces a page fetch still under way
    bool _loading = false;
    bool _finished = false;
    QString _errorText;
};

}  // namespace darnovi
