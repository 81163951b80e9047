/*
 * Lets the user edit three display flags of a Parameter. The constructor settles which record is
 * edited, builds the check boxes and copies the flags into them. From then on the boxes hold the
 * pending choice, and only OK writes it back, so Cancel leaves the record as it was. A record
 * passed in is used by pointer and must outlive the dialog.
 */
#include "analysis/VisualizationOptionsWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>

#include <iostream>

#include "krvcore/data/Parameter.h"

VisualizationOptionsWidget::VisualizationOptionsWidget(QWidget* parent, Parameter* parameter)
    : QDialog(parent), m_parameter(parameter)
{
    std::cout << " >> constructor VisualizationOptionsWidget\n";
    // The record has to be settled before createUI(), whose last step reads the flags through
    // m_parameter without a null test.
    if (!m_parameter) {
        m_ownParameter = std::make_unique<Parameter>();
        m_parameter = m_ownParameter.get();
    }
    createUI();
    setWindowTitle("Find Cell Options Visualization");
    std::cout << " << constructor VisualizationOptionsWidget\n";
}

VisualizationOptionsWidget::~VisualizationOptionsWidget() = default;

void VisualizationOptionsWidget::createUI()
{
    auto* group = new QGroupBox(tr("Visualization"), this);
    auto* grid = new QGridLayout(group);
    m_eps = new QCheckBox(tr("Show parameter determiniation (for Eps)."), this);
    m_minPts = new QCheckBox(tr("Show parameter determiniation (for minPts)."), this);
    m_clusterSize = new QCheckBox(tr("Show cluster size distribution."), this);
    grid->addWidget(m_eps, 4, 0);
    grid->addWidget(m_minPts, 5, 0);
    grid->addWidget(m_clusterSize, 6, 0);

    m_mainLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_mainLayout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_mainLayout->addWidget(buttons);

    // OK goes through OkPressed() because accept() alone would close the dialog without storing
    // the boxes; Cancel needs no slot of its own.
    connect(buttons, &QDialogButtonBox::accepted, this, &VisualizationOptionsWidget::OkPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes last, since it dereferences the three boxes created above.
    loadFlags();
}

void VisualizationOptionsWidget::loadFlags()
{
    m_eps->setCheckState(m_parameter->getShowDetClusterParamEps() ? Qt::Checked : Qt::Unchecked);
    m_minPts->setCheckState(m_parameter->getShowDetClusterParamMinPts() ? Qt::Checked : Qt::Unchecked);
    m_clusterSize->setCheckState(m_parameter->getShowClusterSizeDistribution() ? Qt::Checked : Qt::Unchecked);
}

void VisualizationOptionsWidget::OkPressed()
{
    m_parameter->setShowDetClusterParamEps(m_eps->isChecked());
    m_parameter->setShowDetClusterParamMinPts(m_minPts->isChecked());
    m_parameter->setShowClusterSizeDistribution(m_clusterSize->isChecked());
    // Accepting after the writes means that whoever reacts to the accepted result already finds
    // the new flags in the record.
    accept();
}
