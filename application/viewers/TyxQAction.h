// An action that a tool window can uncheck when it closes, without running the action again.
#pragma once

#include <QAction>
#include <QString>

class TyxQAction : public QAction {
    Q_OBJECT
public:
    TyxQAction(const QString& text, QObject* parent);

public slots:
    void uncheck();
};
