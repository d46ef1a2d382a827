import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Darnovi

// One tab's list of demand cards over its DemandListModel: rows come and go with a fade and a change of
// height, moved rows slide; the last row is an empty 80-high spacer. "Список пуст" when nothing fits.
Item {
    id: tab
    property int type: 0
    // A fixed list ("/demandslist") instead of the tab's own.
    property var fixed: undefined
    property alias model: demandsModel

    DemandListModel {
        id: demandsModel
        services: AppServices
        type: tab.type
        Component.onCompleted: if (tab.fixed !== undefined) setFixedArgument(tab.fixed)
    }

    Label {
        objectName: "emptyList"
        textFormat: Text.PlainText
        visible: demandsModel.empty
        anchors.centerIn: parent
        text: DvLocalizations.text("emptyList")
        color: Theme.subtitle
        font.pixelSize: 16
    }

    ListView {
        id: view
        objectName: "demandListView"
        anchors.fill: parent
        visible: !demandsModel.empty
        model: demandsModel
        spacing: 8
        topMargin: 8
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}
        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 }
            NumberAnimation { property: "scale"; from: 0.8; to: 1; duration: 300 }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 300 }
            NumberAnimation { property: "scale"; to: 0.8; duration: 300 }
        }
        move: Transition { NumberAnimation { property: "y"; duration: 300 } }
        displaced: Transition { NumberAnimation { property: "y"; duration: 300 } }
        delegate: Item {
            width: view.width
            height: spacer ? 80 : cardItem.implicitHeight
            DemandCard {
                id: cardItem
                visible: !spacer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                card: model.card
                bottomState: model.bottomState
                onTapped: demandsModel.open(index)
                onRespond: demandsModel.respond(index)
            }
        }
    }
}
