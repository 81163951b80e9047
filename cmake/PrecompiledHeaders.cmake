# Precompiled headers for the targets whose files spend most of their compile time parsing the
# same system headers (Qt, Coin3D, GoogleTest, the standard library). The lists are supersets of
# what the files of a target include (measured with -H): a precompiled header is force-included
# into every file, so a header that a file does not use costs it only the loading, and a file
# that a colleague adds tomorrow compiles without touching these lists.
#
# Loading a precompiled header is not free: GCC 12 reads and relocates the whole file (about 150 MB
# for Qt, Coin3D and GoogleTest), some 2-3 s of processor time per file on our machines. It pays
# off where every file parses GoogleTest and Qt (the test programs, 10-20 s a file without it),
# and it does not in the GUI libraries, whose files are lighter (many 1-5 s, Coin3D only): measured,
# the shell and viewers libraries compiled slower with one, so they get none.
#
# Only system headers go in: a project header here would rebuild the precompiled header at each
# edit of it. The core libraries TyxCore1 and KRVCore1 get none either, so that their own build
# still proves that every public header includes what it uses. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
# checks the same for the rest of the tree.
#
# Targets with the same compile options share one precompiled header (REUSE_FROM): GCC takes a
# precompiled header only when the options that shape the code (-fPIC, -mavx2, sanitizers, -O)
# match, and otherwise parses the header text again; -Winvalid-pch, which CMake adds, says so.

set(KRV_PCH_STANDARD
  <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <iomanip> <iostream> <limits> <locale> <map>
  <memory> <mutex> <numeric> <optional> <random> <set> <sstream> <stdexcept> <string>
  <thread> <tuple> <type_traits> <unordered_map> <utility> <vector>)

set(KRV_PCH_GTEST <gtest/gtest.h>)

set(KRV_PCH_QT
  <QtCore/QAbstractTableModel> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QEvent>
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList> <QtCore/QLocale>
  <QtCore/QModelIndex> <QtCore/QObject> <QtCore/QPointer> <QtCore/QProcess>
  <QtCore/QRegularExpression> <QtCore/QSize> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTemporaryDir> <QtCore/QTextStream> <QtCore/QThread> <QtCore/QTimer>
  <QtCore/QVariant> <QtCore/QVector>
  <QtGui/QBrush> <QtGui/QCloseEvent> <QtGui/QFont> <QtGui/QImage> <QtGui/QKeyEvent>
  <QtGui/QMouseEvent> <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QPen> <QtGui/QPixmap>
  <QtGui/QPolygonF> <QtGui/QResizeEvent> <QtGui/QScreen>
  <QtWidgets/QAction> <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
  <QtWidgets/QDialog> <QtWidgets/QDialogButtonBox> <QtWidgets/QDockWidget>
  <QtWidgets/QGridLayout> <QtWidgets/QGroupBox> <QtWidgets/QHBoxLayout>
  <QtWidgets/QHeaderView> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QMainWindow>
  <QtWidgets/QMdiArea> <QtWidgets/QMdiSubWindow> <QtWidgets/QMenu> <QtWidgets/QMenuBar>
  <QtWidgets/QMessageBox> <QtWidgets/QProgressDialog> <QtWidgets/QPushButton>
  <QtWidgets/QRadioButton> <QtWidgets/QSpinBox> <QtWidgets/QStatusBar> <QtWidgets/QTableView>
  <QtWidgets/QTextEdit> <QtWidgets/QToolBar> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)

set(KRV_PCH_QTTEST <QtTest/QTest> <QtTest/QSignalSpy>)

# Coin3D and SoQt, without any header that includes GL/gl.h (QGLWidget, Inventor/system/gl.h):
# a file that defines GL_GLEXT_PROTOTYPES before its first GL header must still come first.
set(KRV_PCH_COIN
  <Inventor/Qt/SoQt.h> <Inventor/Qt/viewers/SoQtExaminerViewer.h>
  <Inventor/Qt/viewers/SoQtPlaneViewer.h> <Inventor/SbBox3f.h> <Inventor/SbVec3f.h>
  <Inventor/SoDB.h> <Inventor/SoPickedPoint.h> <Inventor/actions/SoGLRenderAction.h>
  <Inventor/actions/SoGetBoundingBoxAction.h> <Inventor/actions/SoRayPickAction.h>
  <Inventor/events/SoMouseButtonEvent.h> <Inventor/fields/SoMFFloat.h>
  <Inventor/fields/SoSFEnum.h> <Inventor/fields/SoSFInt32.h> <Inventor/nodes/SoCoordinate3.h>
  <Inventor/nodes/SoOrthographicCamera.h> <Inventor/nodes/SoSeparator.h>
  <Inventor/nodes/SoSubNode.h>)

# Gives target the precompiled header of its group: the first target of a group compiles it,
# the later ones reuse that one. A group's targets share their compile options: the GUI test
# support library's header serves the GUI test programs because Qt's -fPIC comes after CMake's
# -fPIE on their command lines (-Winvalid-pch would say if it stopped doing so).
function(krv_precompile_headers target group)
  if(group STREQUAL "gui_test")
    set(headers ${KRV_PCH_STANDARD} ${KRV_PCH_GTEST} ${KRV_PCH_QT} ${KRV_PCH_QTTEST} ${KRV_PCH_COIN})
  elseif(group STREQUAL "core_test")
    set(headers ${KRV_PCH_STANDARD} ${KRV_PCH_GTEST})
  else()
    message(FATAL_ERROR "krv_precompile_headers: unknown group ${group}")
  endif()
  get_property(donor GLOBAL PROPERTY KRV_PCH_DONOR_${group})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY KRV_PCH_DONOR_${group} ${target})
  endif()
endfunction()
