// Traversal state that carries the current volume data and transfer function from their nodes to
// the rendering nodes that follow them under the same separator.
#pragma once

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
