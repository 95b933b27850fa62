-- comparar.sh --sin-indice on MariaDB: V_Mv_CpteInsumos without its primary key and without
-- any index, whatever their names, in one ALTER TABLE. InnoDB then keeps the rows in a hidden
-- row id's order; the rebuild copies them in the order of the old primary key, so the table
-- scan the program's line-item selection becomes returns each voucher's lines in the same
-- order as before.
SELECT COALESCE(CONCAT('ALTER TABLE V_Mv_CpteInsumos ',
                       GROUP_CONCAT(DISTINCT IF(INDEX_NAME = 'PRIMARY', 'DROP PRIMARY KEY',
                                                CONCAT('DROP INDEX `', INDEX_NAME, '`'))
                                    SEPARATOR ', ')),
                'DO 0')
INTO @sin_indice
FROM information_schema.STATISTICS
WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'V_Mv_CpteInsumos';
PREPARE sin_indice FROM @sin_indice;
EXECUTE sin_indice;
DEALLOCATE PREPARE sin_indice;
