// A reflection's sphere in the HKL comparison scene: an SoSphere that remembers the reflection's Miller indices.
#pragma once

#include <Inventor/nodes/SoSphere.h>

// Not a Coin type of its own (it reports SoSphere's type): a pick handler tells it apart from
// other shapes with dynamic_cast, never by its Coin type.
class SoSpherehkl : public SoSphere {
public:
    SoSpherehkl(short h, short k, short l) : m_h(h), m_k(k), m_l(l) {}

    short getH() const { return m_h; }
    short getK() const { return m_k; }
    short getL() const { return m_l; }

protected:
    // Nodes are reference-counted; only unref deletes them.
    ~SoSpherehkl() override = default;

private:
    short m_h;
    short m_k;
    short m_l;
};
