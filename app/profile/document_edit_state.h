#pragma once
// State of the document screen (adding or editing one of the employee's documents): while its save runs
// (uploads, then the document itself) the screen shows progress instead of its save button.
#include <QObject>
#include <QQmlEngine>

namespace darnovi {

class DocumentEditState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isUploadingDocument READ isUploadingDocument NOTIFY changed)

public:
    explicit DocumentEditState(QObject* parent = nullptr) : QObject(parent) {}

    bool isUploadingDocument() const { return _uploading; }
    // Set before the first upload of a save and cleared after the document was sent.
    Q_INVOKABLE void setUploadingDocument(bool flag) {
        _uploading = flag;
        emit changed();
    }

signals:
    void changed();

private:
    bool _uploading = false;
};

}  // namespace darnovi
