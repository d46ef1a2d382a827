#pragma once
// The mark cards. MarksListState holds the marks one list shows (the route argument of "/markslist", read
// once, or the list a page that embeds the cards hands in) and gives each card's two halves; a tap on a half
// with a time marks that half on the record and opens "/mark" with it. MarkDetailState is the half "/mark"
// shows. Nothing here calls the server; the photos are fetched by the views with plain requests.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <vector>

#include "common/shown_text.h"
#include "models/mark.h"
#include "shell/app_services.h"

namespace darnovi {

class MarksListState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY changed REQUIRED)
    // Whether the list is taken from the route argument when the view is made (the screen) or handed in.
    Q_PROPERTY(bool fromRoute MEMBER _fromRoute NOTIFY changed)
    // A list of marks (std::vector<Mark>) handed in by an embedding page.
    Q_PROPERTY(QVariant marks READ marksVariant WRITE setMarksVariant NOTIFY changed)
    // One map per mark: beginTime, endTime ("" without one), beginPhoto, endPhoto (urls), beginAddress,
    // endAddress ("" for a half without a time).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // The thumbnails' badge shows only while face recognition is on for the user.
    Q_PROPERTY(bool showBadge READ showBadge NOTIFY changed)

public:
    explicit MarksListState(QObject* parent = nullptr) : QObject(parent) {}
    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override;

    void setMarks(std::vector<Mark> marks);
    const std::vector<Mark>& marks() const { return _marks; }
    QVariant marksVariant() const { return QVariant::fromValue(_marks); }
    void setMarksVariant(const QVariant& value);
    QVariantList cards() const;
    bool showBadge() const;
    // A tap on a half: false (nothing happens) when that half has no time.
    Q_INVOKABLE bool open(int index, bool isBegin);

signals:
    void changed();

private:
    QPointer<AppServices> _services;
    std::vector<Mark> _marks;
    bool _fromRoute = false;
};

class MarkDetailState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(bool isBegin READ isBegin NOTIFY changed)
    Q_PROPERTY(QUrl photo READ photo NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString speciality READ speciality NOTIFY changed)

public:
    explicit MarkDetailState(QObject* parent = nullptr) : QObject(parent) {}
    AppServices* services() const { return _services; }
    void setServices(AppServices* services) {
        _services = services;
        emit changed();
    }
    void classBegin() override {}
    void componentComplete() override;
    void setMark(Mark mark);

    bool isBegin() const { return _mark.isBegin.value_or(true); }
    QUrl photo() const;
    QString timeText() const;  // the half's time, or "noMark"
    QString address() const { return shownText(_mark.getObjectAddress()); }
    QString speciality() const { return shownText(_mark.getSpecialityName()); }

signals:
    void changed();

private:
    QPointer<AppServices> _services;
    Mark _mark;
};

}  // namespace darnovi
