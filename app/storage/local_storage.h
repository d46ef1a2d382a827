#pragma once
// The device's local stores that one run of the program reads and writes, made once by the run's root (the
// shell's runtime, or a test) and handed to whoever needs them: through AppServices to the screens and their
// states, as a reference to deeper code. Nothing else opens these files.
//
// A host that runs the program inside a test hands the runtime the test's object (pelwick::Engine's
// hostObject), so that the program and the test see one set of stores and one session.
#include <QObject>

#include <memory>

#include "storage/local_stores.h"

namespace darnovi {

class Session;

class LocalStorage : public QObject {
    Q_OBJECT
public:
    explicit LocalStorage(QObject* parent = nullptr);
    ~LocalStorage() override;

    // The run's session (storage/session.h): the hand-over values, the flags and the two logouts.
    Session& session() { return *_session; }
    // The reference face embeddings ("emb.json"), which the hard logout empties.
    DataBaseService& embeddings() { return _embeddings; }
    RecentMarksDataBaseService& recentMarks() { return _recentMarks; }
    SeenDemandsDataBaseService& seenDemands() { return _seenDemands; }

private:
    DataBaseService _embeddings;
    RecentMarksDataBaseService _recentMarks;
    SeenDemandsDataBaseService _seenDemands;
    std::unique_ptr<Session> _session;
};

}  // namespace darnovi
