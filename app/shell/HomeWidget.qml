import QtQuick
import QtQuick.Controls.Material
import Darnovi

// The start-up gate: the splash while it decides, the PIN entry while it waits for the PIN, then the login, the
// password renewal or the dashboard. A focus scope: when the stack hands it the keyboard again (a page over it
// closed) the keyboard goes on to the screen it shows.
FocusScope {
    id: home
    objectName: "homeWidget"
    property string routeName: ""

    HomeWidgetState {
        id: gate
        objectName: "homeWidgetState"
        services: AppServices
    }

    Loader {
        id: body
        objectName: "homeBody"
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (gate.state) {
            case HomeWidgetState.PASSCODE: return passcodeView
            case HomeWidgetState.LOGIN: return loginView
            case HomeWidgetState.PASSWORD: return passwordView
            case HomeWidgetState.DASHBOARD: return dashboardView
            case HomeWidgetState.ERROR: return errorView
            default: return splashView
            }
        }
        onLoaded: item.forceActiveFocus()
    }

    Component { id: splashView; SplashScreen {} }
    Component {
        id: passcodeView
        PasscodeScreen {
            title: DvLocalizations.text("enterPin")
            cancelIcon: "qrc:/Darnovi/assets/icons/close.svg"
            onResult: (value) => gate.passcodeResult(value)
        }
    }
    Component { id: loginView; LoginScreen { routeName: "" } }
    Component { id: passwordView; RecoveryNewPasswordScreen { routeName: "" } }
    Component {
        id: dashboardView
        Loader {
            objectName: "dashboardBody"
            source: Navigator.screenUrl("/dashboard")
            onLoaded: item.routeName = "/dashboard"
        }
    }
    Component {
        id: errorView
        Rectangle {
            color: "white"
            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: DvLocalizations.text("someError")
                font.pixelSize: 18
            }
        }
    }
}
