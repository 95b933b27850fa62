-- Workload for comparar.sh on PostgreSQL, the same rows as carga-sqlite.sql. psql variable
-- comprobantes: the number of voucher headers (a multiple of 4). Voucher v is an invoice (FA)
-- when v % 4 = 2, a delivery note that already has one movement when v % 4 = 0, and a pending
-- delivery note otherwise; every voucher has 5 line items.
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta)
SELECT CASE WHEN v % 4 = 2 THEN 'FA' ELSE 'RM' END, '0001-' || lpad(v::text, 8, '0'), 1,
       make_timestamp(2004, 1 + v % 12, 1 + v % 28, 10, 0, 0), 0,
       'CLI-' || lpad((v % 997)::text, 5, '0')
FROM generate_series(1, :comprobantes) v;

-- Inserted voucher by voucher, line by line: the heap order (ctid) is the line order.
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Descripcion,
                              IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO)
SELECT CASE WHEN v % 4 = 2 THEN 'FA' ELSE 'RM' END, '0001-' || lpad(v::text, 8, '0'), 1, i,
       'ART-' || lpad(((v * 7 + i) % 5000)::text, 5, '0'), 'Artículo ' || v || ' renglón ' || i,
       'UN', (v % 13) + i * 0.25, 10.5, 12.75, 1
FROM generate_series(1, :comprobantes) v, generate_series(1, 5) i
ORDER BY v, i;

-- The movement that keeps every fourth delivery note out of the selection.
INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, CANTIDAD)
SELECT 'RM', '0001-' || lpad(v::text, 8, '0'), 1, 1, '2004-01-01 00:00:00', 'X', -1
FROM generate_series(4, :comprobantes, 4) v;
