// Stands in for Qt's FileDialog where no dialog can show: it opens nothing and answers nothing.
import QtQml

QtObject {
    enum FileMode { OpenFile, OpenFiles, SaveFile }
    property int fileMode
    property var nameFilters
    property url selectedFile
    signal accepted
    signal rejected
    function open() {}
}
