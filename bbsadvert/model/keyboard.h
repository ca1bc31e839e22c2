#pragma once
// The advert's key test.

namespace bbs {

class keyboard {
public:
    virtual ~keyboard() = default;
    // True while a key is waiting; consumes nothing.
    virtual bool key_pressed() = 0;
};

} // namespace bbs
