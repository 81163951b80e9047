// Traversal state that carries the current volume data and transfer function from their nodes to
// the rendering nodes that follow them under the same separator.
#pragma once

#include <Inventor/SbBox3f.h>
#include <Inventor/elements/SoReplacedElement.h>
#include <Inventor/elements/SoSubElement.h>

class SoVolumeData;
class SoTransferFunction;

class VolumeDataElement : public SoReplacedElement {
    SO_ELEMENT_HEADER(VolumeDataElement);

public:
    static void initClass();
    void init(SoState* state) override;
    void push(SoState* state) override;
    static void set(SoState* state, SoVolumeData* node);
    static SoVolumeData* get(SoState* state);
    // The current volume data and its box, or null when there is none or its box is empty: the
    // nodes that draw, bound or pick the volume have nothing to do then.
    static const SoVolumeData* getWithBox(SoState* state, SbBox3f& box);

protected:
    ~VolumeDataElement() override;

private:
    SoVolumeData* m_node = nullptr;
};

class TransferFunctionElement : public SoReplacedElement {
    SO_ELEMENT_HEADER(TransferFunctionElement);

public:
    static void initClass();
    void init(SoState* state) override;
    void push(SoState* state) override;
    static void set(SoState* state, SoTransferFunction* node);
    static SoTransferFunction* get(SoState* state);

protected:
    ~TransferFunctionElement() override;

private:
    SoTransferFunction* m_node = nullptr;
};
