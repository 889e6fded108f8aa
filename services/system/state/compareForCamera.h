// The picture-comparison states with the camera as source: medium choice, thumbnails, running comparison.
#pragma once

#include "AbstState.h"

// What the three share: the entry words, the entry log and the judge; they differ in the id, the
// status-change action and their last rows.
class AbstStateCompareForCamera : public AbstState {
public:
    int initialize() override;
    AbstState* execute() override;

protected:
    explicit AbstStateCompareForCamera(int stateId, const char* name);

private:
    const char* m_name;
};

class ClStateCompareSelectMediaForCamera : public AbstStateCompareForCamera {
public:
    ClStateCompareSelectMediaForCamera();
    AbstState* judgeNextStateTransition() override;
};

class ClStateCompareThumbnailForCamera : public AbstStateCompareForCamera {
public:
    ClStateCompareThumbnailForCamera();
    AbstState* judgeNextStateTransition() override;
};

class ClStateCompareExecuteForCamera : public AbstStateCompareForCamera {
public:
    ClStateCompareExecuteForCamera();
    AbstState* judgeNextStateTransition() override;
};
