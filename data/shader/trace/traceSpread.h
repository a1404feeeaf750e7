#ifndef TRACE_SPREAD_H
#define TRACE_SPREAD_H

// Where a workgroup's work lies. CPU drivers hand every worker thread one fixed, contiguous run
// of a dispatch's workgroups; rays cost very different amounts over a frame or a bake (open sky
// against a dense mesh), so the threads that drew the costly rows would run on long after the
// others stopped. Group g of p_groupCount therefore takes the block found at g when the blocks
// are laid out row by row in a grid of TRACE_SPREAD_COLUMNS columns and read column by column:
// any run of consecutive groups covers that many evenly spaced stretches of the work, while the
// threads of one group keep their neighbouring rays. The mapping is one to one for any count
// (the grid's last row may be short); groups past the count keep their index.
#define TRACE_SPREAD_COLUMNS 64u
uint traceSpreadGroup(uint p_group, uint p_groupCount)
{
  uint rows = (p_groupCount + TRACE_SPREAD_COLUMNS - 1u) / TRACE_SPREAD_COLUMNS;
  if (rows <= 1u || p_group >= p_groupCount) return p_group;
  uint lastRow = p_groupCount - (rows - 1u) * TRACE_SPREAD_COLUMNS;
  uint column = p_group % TRACE_SPREAD_COLUMNS;
  return column * (rows - 1u) + min(column, lastRow) + p_group / TRACE_SPREAD_COLUMNS;
}

// The item of a one-dimensional dispatch of 64-thread groups over p_count items.
uint traceSpreadIndex(uint3 p_groupId, uint p_groupIndex, uint p_count)
{
  return traceSpreadGroup(p_groupId.x, (p_count + 63u) / 64u) * 64u + p_groupIndex;
}

// The pixel of a two-dimensional dispatch of 8 x 8 groups over p_size pixels.
uint2 traceSpreadPixel(uint3 p_groupId, uint3 p_groupThreadId, uint2 p_size)
{
  uint width = (p_size.x + 7u) / 8u;
  uint group = traceSpreadGroup(p_groupId.y * width + p_groupId.x, width * ((p_size.y + 7u) / 8u));
  return uint2(group % width, group / width) * 8u + p_groupThreadId.xy;
}

#endif
