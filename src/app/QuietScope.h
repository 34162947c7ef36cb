#pragma once

namespace kt70 {

/// Marks that a page is setting some of its own controls, so the reactions those controls would
/// run (a list's selection, a box's text change) know it was not the operator. A reaction
/// returns at once while IsRaised().
///
/// Raised only through QuietScope: the flag falls again on every way out of the refresh, also
/// when it throws, and scopes nest (an inner one does not lower the flag of an outer one).
class QuietFlag {
public:
    bool IsRaised() const { return depth_ > 0; }

private:
    friend class QuietScope;
    int depth_ = 0;
};

/// Raises a QuietFlag for the life of the object.
class QuietScope {
public:
    explicit QuietScope(QuietFlag& flag) : flag_(flag) { ++flag_.depth_; }
    ~QuietScope() { --flag_.depth_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    QuietFlag& flag_;
};

} // namespace kt70
