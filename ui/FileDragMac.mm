// AppKit drag source: offers the exported file's URL to the host with the copy operation.
#include "FileDrag.hpp"

#import <AppKit/AppKit.h>

#include <dispatch/dispatch.h>

@interface VelmoraSnipwrightDragSource : NSObject <NSDraggingSource>
@end

@implementation VelmoraSnipwrightDragSource

- (NSDragOperation)draggingSession:(NSDraggingSession*)session
    sourceOperationMaskForDraggingContext:(NSDraggingContext)context {
    (void)session;
    (void)context;
    return NSDragOperationCopy;
}

- (BOOL)ignoreModifierKeysForDraggingSession:(NSDraggingSession*)session {
    (void)session;
    return YES;
}

@end

namespace {

VelmoraSnipwrightDragSource* sharedDragSource() {
    // One stateless source serves every editor for the life of the process.
    static VelmoraSnipwrightDragSource* source = nil;
    static dispatch_once_t once;
    dispatch_once(&once, ^{
      source = [[VelmoraSnipwrightDragSource alloc] init];
    });
    return source;
}

} // namespace

bool startFileDrag(uintptr_t nativeView, const char* path) {
    @autoreleasepool {
        if (nativeView == 0 || path == nullptr)
            return false;
        if (![NSThread isMainThread])
            return false;
        id object = (__bridge id) reinterpret_cast<void*>(nativeView);
        if (![object isKindOfClass:[NSView class]])
            return false;
        NSView* view = (NSView*)object;
        NSString* filePath = [NSString stringWithUTF8String:path];
        if (filePath == nil)
            return false;
        if (![[NSFileManager defaultManager] fileExistsAtPath:filePath])
            return false;
        NSEvent* event = [NSApp currentEvent];
        if (event == nil)
            return false;
        if ([event type] != NSEventTypeLeftMouseDragged && [event type] != NSEventTypeLeftMouseDown)
            return false;

        @try {
            VelmoraSnipwrightDragSource* source = sharedDragSource();
            NSURL* url = [NSURL fileURLWithPath:filePath];
            NSDraggingItem* item = [[NSDraggingItem alloc] initWithPasteboardWriter:url];
            const NSPoint point = [view convertPoint:[event locationInWindow] fromView:nil];
            NSImage* icon = [[NSWorkspace sharedWorkspace] iconForFile:filePath];
            [item setDraggingFrame:NSMakeRect(point.x - 24.0, point.y - 24.0, 48.0, 48.0) contents:icon];
            NSDraggingItem* items[1] = {item};
            NSDraggingSession* session = [view beginDraggingSessionWithItems:[NSArray arrayWithObjects:items
                                                                                                 count:1]
                                                                       event:event
                                                                      source:source];
#if !__has_feature(objc_arc)
            [item release];
#endif
            return session != nil;
        } @catch (NSException* exception) {
            (void)exception;
            return false;
        }
    }
}

// AppKit runs the dragging session in the application's own event loop.
void continueFileDrag() {}

void endFileDrag(uintptr_t nativeView) {
    (void)nativeView;
}
