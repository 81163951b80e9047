/*
 * Keeps plain pointers to the volume data and transfer function nodes last set on Coin's state
 * stack. init starts each stack at null, push carries the enclosing level's pointer inward, and
 * set replaces it at the current depth, so leaving a separator brings the former node back.
 */
#include "viewers/volume/VolumeElements.h"

#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"

SO_ELEMENT_SOURCE(VolumeDataElement);

void VolumeDataElement::initClass()
{
    SO_ELEMENT_INIT_CLASS(VolumeDataElement, SoReplacedElement);
}

VolumeDataElement::~VolumeDataElement() = default;

void VolumeDataElement::init(SoState* state)
{
    SoReplacedElement::init(state);
    m_node = nullptr;
}

void VolumeDataElement::push(SoState* state)
{
    SoReplacedElement::push(state);
    // Coin reuses the element objects of a depth, so a pointer left from an earlier visit must be
    // overwritten here.
    m_node = static_cast<const VolumeDataElement*>(getNextInStack())->m_node;
}

void VolumeDataElement::set(SoState* state, SoVolumeData* node)
{
    // Handing node to the base class records its id, by which render caches notice a different
    // node.
    auto* element = static_cast<VolumeDataElement*>(SoReplacedElement::getElement(state, classStackIndex, node));
    if (element)
        element->m_node = node;
}

SoVolumeData* VolumeDataElement::get(SoState* state)
{
    return static_cast<const VolumeDataElement*>(SoElement::getConstElement(state, classStackIndex))->m_node;
}

const SoVolumeData* VolumeDataElement::getWithBox(SoState* state, SbBox3f& box)
{
    const SoVolumeData* data = get(state);
    if (!data)
        return nullptr;
    // box is written even when it turns out empty and stays untouched without data, so test the
    // returned pointer.
    box = data->getVolumeSize();
    return box.isEmpty() ? nullptr : data;
}

SO_ELEMENT_SOURCE(TransferFunctionElement);

void TransferFunctionElement::initClass()
{
    SO_ELEMENT_INIT_CLASS(TransferFunctionElement, SoReplacedElement);
}

TransferFunctionElement::~TransferFunctionElement() = default;

void TransferFunctionElement::init(SoState* state)
{
    SoReplacedElement::init(state);
    m_node = nullptr;
}

void TransferFunctionElement::push(SoState* state)
{
    SoReplacedElement::push(state);
    m_node = static_cast<const TransferFunctionElement*>(getNextInStack())->m_node;
}

void TransferFunctionElement::set(SoState* state, SoTransferFunction* node)
{
    auto* element =
        static_cast<TransferFunctionElement*>(SoReplacedElement::getElement(state, classStackIndex, node));
    if (element)
        element->m_node = node;
}

SoTransferFunction* TransferFunctionElement::get(SoState* state)
{
    // Null until a transfer function has been traversed; VolumeGL's prepare then draws nothing.
    return static_cast<const TransferFunctionElement*>(SoElement::getConstElement(state, classStackIndex))->m_node;
}
